// Which CA file and folder https requests are verified against.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/trust.hpp"

namespace parlora::client {
namespace {

using Env = std::map<std::string, std::string>;
using platform::CAStore;
using platform::PathKind;

// A file system holding only `files` and `folders`, which records what was
// asked in order.
struct FakeFiles {
  std::set<std::string> files;
  std::set<std::string> folders;
  std::vector<std::string> asked;

  PathProbe probe() {
    return [this](const std::string& path) -> std::optional<PathKind> {
      asked.push_back(path);
      if (files.contains(path)) return PathKind::other;
      if (folders.contains(path)) return PathKind::directory;
      return std::nullopt;
    };
  }
};

TEST(ChooseTrust, EnvironmentFirstThenTheDistributionsPlaces) {
  const std::string debian = "/etc/ssl/certs/ca-certificates.crt",
                    fedora = "/etc/pki/tls/certs/ca-bundle.crt",
                    rhel = "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", alpine = "/etc/ssl/cert.pem",
                    certs = "/etc/ssl/certs", pki = "/etc/pki/tls/certs";
  struct Case {
    const char* label;
    Env env;
    std::set<std::string> files, folders;
    Trust want;
  };
  const Case cases[] = {
      {"Debian", {}, {debian, alpine}, {certs}, {debian, certs}},
      {"Fedora", {}, {fedora, rhel}, {pki}, {fedora, pki}},
      {"RHEL 7 and later", {}, {rhel, alpine}, {}, {rhel, ""}},
      {"Alpine without a bundle in /etc/ssl/certs", {}, {alpine}, {certs}, {alpine, certs}},
      {"a folder where a bundle is looked for does not count", {}, {alpine}, {debian, fedora}, {alpine, ""}},
      {"a file where a folder is looked for does not count", {}, {certs}, {pki}, {"", pki}},
      {"SSL_CERT_FILE replaces the bundle only",
       {{"SSL_CERT_FILE", "/my.pem"}},
       {debian},
       {certs},
       {"/my.pem", certs}},
      {"SSL_CERT_DIR replaces the folder only",
       {{"SSL_CERT_DIR", "/mine"}},
       {debian},
       {certs},
       {debian, "/mine"}},
      {"both variables: nothing is looked for",
       {{"SSL_CERT_FILE", "/my.pem"}, {"SSL_CERT_DIR", "/mine"}},
       {},
       {},
       {"/my.pem", "/mine"}},
      {"named files are taken as named, even when missing",
       {{"SSL_CERT_FILE", "/none.pem"}},
       {},
       {},
       {"/none.pem", ""}},
      {"empty variables count as unset",
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       {debian},
       {},
       {debian, ""}},
      {"nothing anywhere", {}, {}, {}, {"", "", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFiles fs{c.files, c.folders, {}};
    const Trust got = chooseTrust(c.env, "", CAStore::files, fs.probe());
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.dir, c.want.dir);
    EXPECT_EQ(got.none, c.want.none);
  }
}

TEST(ChooseTrust, TriesThePlacesInOrderAndStopsAtTheFirst) {
  FakeFiles fs{{"/etc/ssl/ca-bundle.pem"}, {}, {}};
  chooseTrust({}, "", CAStore::files, fs.probe());
  EXPECT_EQ(fs.asked, (std::vector<std::string>{"/etc/ssl/certs/ca-certificates.crt",
                                                "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
                                                "/etc/ssl/certs", "/etc/pki/tls/certs"}));
}

TEST(ChooseTrust, ASystemStoreOfItsOwnTakesOnlyWhatTheEnvironmentNames) {
  FakeFiles fs{{"/etc/ssl/certs/ca-certificates.crt"}, {"/etc/ssl/certs"}, {}};
  const Trust nothing = chooseTrust({}, "", CAStore::system, fs.probe());
  EXPECT_EQ(nothing.file, "");
  EXPECT_EQ(nothing.dir, "");
  EXPECT_FALSE(nothing.none) << "the system's store is there";
  EXPECT_TRUE(fs.asked.empty());
  const Trust named = chooseTrust({{"SSL_CERT_FILE", "C:/ca.pem"}}, "", CAStore::system, fs.probe());
  EXPECT_EQ(named.file, "C:/ca.pem");
}

TEST(ChooseTrust, ATestsCAFileComesBeforeSSLCertFile) {
  FakeFiles fs;
  const Trust got = chooseTrust({{"SSL_CERT_FILE", "/my.pem"}}, "/test-ca.pem", CAStore::files, fs.probe());
  EXPECT_EQ(got.file, "/test-ca.pem");
}

}  // namespace
}  // namespace parlora::client
