// The CA certificates that https servers and https proxies are verified
// against: the ones SSL_CERT_FILE and SSL_CERT_DIR name, else the system's,
// found where the common Linux distributions keep them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/trust.hpp"

namespace parlora::client {

// Where distributions keep their CA bundle (one PEM file of every trusted
// certificate) and their folder of certificates under subject-hash names,
// in the order they are tried.
inline constexpr std::string_view kCABundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo, Alpine
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7 and later
    "/etc/ssl/cert.pem",                                  // Alpine
};
inline constexpr std::string_view kCAFolders[] = {
    "/etc/ssl/certs",      // Debian, Ubuntu, Arch, openSUSE, Alpine
    "/etc/pki/tls/certs",  // Fedora, RHEL
};

struct Trust {
  std::string file;  // a PEM bundle, "" for none
  std::string dir;   // a folder of hashed certificates, "" for none
  // Nothing named by the environment and nothing found: an https request
  // cannot be verified, and its error says which variables to set.
  bool none = false;
};

// What is at a path (links followed), or nothing when nothing is there.
using PathProbe = std::function<std::optional<platform::PathKind>(const std::string&)>;

// The file: `caInfo` when not empty (tests), else SSL_CERT_FILE when set and
// not empty, else the first of kCABundles that is a file. The folder:
// SSL_CERT_DIR when set and not empty, else the first of kCAFolders that is
// a folder. Each variable replaces only its own half, as with OpenSSL's
// defaults. Where the system has a store of its own, only what the
// environment names is used and nothing is looked for (`none` stays false).
Trust chooseTrust(const std::map<std::string, std::string>& environment, const std::string& caInfo,
                  platform::CAStore store, const PathProbe& probe);
// The same for this system, probing its file system.
Trust chooseTrust(const std::map<std::string, std::string>& environment, const std::string& caInfo);

// What an https error adds when there was no CA certificate to verify with.
inline constexpr std::string_view kNoTrustHint =
    "; found no CA certificates where Linux distributions keep them: set SSL_CERT_FILE to a PEM file of "
    "them or SSL_CERT_DIR to a folder of them";

}  // namespace parlora::client
