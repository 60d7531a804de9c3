// Real servers from Debian for end-to-end tests: nginx (TLS from a CA made
// at test time, HTTP/2, gzip, redirects, error pages) and tinyproxy (a
// forward proxy with basic authentication), all on 127.0.0.1 at ports the
// system chooses, in one temporary folder.
//
// The tool reaches nginx under the names api.test and *.api.test through
// the resolve hook of its HTTP options (resolve()). tinyproxy runs in a
// private mount namespace whose /etc/hosts knows api.test and whose
// /etc/nsswitch.conf asks no DNS server, so no test name ever leaves the
// machine; that needs root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::e2e {

// The bytes of the error bodies nginx serves under /ctl/ (status 400, the
// service's JSON error form) and /raw/ (status 502, an HTML page).
inline constexpr char kControlJSON[] =
    R"({"success":false,"error":"bad\u001b]0;owned\u0007","message":"x\u001b[2Jy"})";
inline constexpr char kControlHTML[] =
    "<h1>\x1b[31mBad\x07 \xc2\x9b"
    "8m gateway</h1>\n";

// The proxy's user and password (tinyproxy takes only [-a-z0-9._]).
inline constexpr char kProxyUser[] = "tester";
inline constexpr char kProxyPassword[] = "s3cret.pw";

// One line of nginx's access log.
struct Access {
  int port = 0;                // the server's port: tlsPort or plainPort
  std::string connection;      // nginx's connection serial number
  int connectionRequests = 0;  // requests made so far on that connection
  std::string protocol;        // HTTP/1.1, HTTP/2.0
  std::string authorization;   // the Authorization header, "-" when none
  std::string via;             // the Via header, "-" when none (tinyproxy adds one)
  std::string gzipRatio;       // "-" when the response was not compressed
  std::string method;
  std::string uri;
  int status = 0;
};

class Lab {
 public:
  // Makes the CA and certificates and starts nginx, and tinyproxy when
  // `withProxy`. When something needed is missing, gives nothing and says
  // why in `skip`; a server that fails to start is an exception.
  static std::unique_ptr<Lab> start(bool withProxy, std::string& skip);
  ~Lab();

  int tlsPort = 0;
  int plainPort = 0;
  int proxyPort = 0;

  const std::filesystem::path& dir() const { return dir_.path(); }
  // "https://api.test:TLS" and "http://api.test:PLAIN", with `path` added.
  std::string tlsURL(const std::string& path = "") const;
  std::string plainURL(const std::string& path = "") const;
  // "http://USER:PASSWORD@127.0.0.1:PROXY" with the password's letter e
  // written as %65, so that it must be decoded before it is sent.
  std::string proxyURL(const std::string& password = kProxyPassword) const;
  // The PEM file of the CA; a folder holding it under its subject-hash
  // name; a folder of hashed certificates without it.
  std::string caFile() const;
  std::string caDir() const;
  std::string otherCaDir() const;
  // Resolve-hook entries that send every name on nginx's ports to 127.0.0.1.
  std::vector<std::string> resolve() const;

  // The number of access log lines so far, and the lines after the first
  // `mark`, waiting a little for `atLeast` of them (nginx writes a line
  // once the response is sent).
  size_t logMark() const;
  std::vector<Access> logSince(size_t mark, size_t atLeast) const;
  // What tinyproxy has logged so far.
  std::string proxyLog() const;

  // `argv` run in a private mount namespace whose name lookups go only to
  // a hosts file with api.test and its subdomains at 127.0.0.1.
  std::vector<std::string> isolated(const std::vector<std::string>& argv) const;

 private:
  Lab() = default;
  void makeCertificates();
  void startNginx();
  void startTinyproxy();

  testkit::TempDir dir_;
  std::unique_ptr<testkit::Process> nginx_;
  std::unique_ptr<testkit::Process> tinyproxy_;
};

// Whether this process may make a private mount namespace (root, and the
// system allows it); the reason when not.
bool canIsolate(std::string& why);

}  // namespace parlora::e2e
