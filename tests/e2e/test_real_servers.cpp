// The tool against real servers from Debian: nginx with TLS from a local CA,
// HTTP/2, gzip and redirects, and tinyproxy as a forward proxy that wants a
// password. Most runs are in-process (cli::run with the resolve hook); one
// runs the built program in a private mount namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "e2e/lab.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::e2e {
namespace {

using namespace std::chrono_literals;
using cli::Environment;
using cli::testing::CliRun;

constexpr char kToken[] = "e2e-bearer-t0ken";
const std::string kPrinted = "{\n  \"first_name\": \"Ann\",";

// No run may show the token or the proxy password, escaped or not.
void expectNoSecret(const std::string& out, const std::string& err) {
  for (const char* secret : {kToken, kProxyPassword, "s3cr%65t.pw", "n0tright"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " on stdout: " << out;
    EXPECT_EQ(err.find(secret), std::string::npos) << secret << " on stderr: " << err;
  }
}

class Servers : public ::testing::Test {
 protected:
  static void startLab(bool withProxy) { lab_ = Lab::start(withProxy, skip_); }
  static void TearDownTestSuite() { lab_.reset(); }
  void SetUp() override {
    if (!lab_) GTEST_SKIP() << skip_;
  }

  // `args` run in-process against nginx; the token comes with `env`.
  CliRun tool(const std::vector<std::string>& args, Environment env) const {
    env.emplace("PARLORA_TOKEN", kToken);
    cli::Hooks hooks;
    hooks.http.timeout = 15s;
    hooks.http.resolve = lab_->resolve();
    CliRun r = cli::testing::runCli(args, env, hooks);
    expectNoSecret(r.out, r.err);
    return r;
  }

  static std::unique_ptr<Lab> lab_;
  static std::string skip_;
};

std::unique_ptr<Lab> Servers::lab_;
std::string Servers::skip_;

class Nginx : public Servers {
 protected:
  static void SetUpTestSuite() { startLab(false); }
};

class Proxied : public Servers {
 protected:
  static void SetUpTestSuite() { startLab(true); }
};

TEST_F(Nginx, TrustComesFromTheSystemOrSSLCertFileAndDir) {
  struct Case {
    std::string name;
    Environment env;
    bool trusted;
  };
  const Case cases[] = {
      {"system store only", {}, false},
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", lab_->caFile()}}, true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", lab_->caDir()}}, true},
      {"SSL_CERT_DIR without the CA", {{"SSL_CERT_DIR", lab_->otherCaDir()}}, false},
      {"empty SSL_CERT_FILE", {{"SSL_CERT_FILE", ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env = c.env;
    env["PARLORA_BASE_URL"] = lab_->tlsURL();
    const size_t mark = lab_->logMark();
    const CliRun r = tool({"profile"}, env);
    if (c.trusted) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.starts_with(kPrinted)) << r.out;
      EXPECT_EQ(lab_->logSince(mark, 1).size(), 1u);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("error: SSL peer certificate")) << r.err;
      EXPECT_TRUE(lab_->logSince(mark, 0).empty()) << "no request may reach an untrusted server";
    }
  }
}

TEST_F(Nginx, DumpTalksHTTP2WithGzipOverOneConnection) {
  testkit::TempDir out;
  const size_t mark = lab_->logMark();
  const CliRun r = tool({"dump", "--out", out.path().string()},
                        {{"PARLORA_BASE_URL", lab_->tlsURL()}, {"SSL_CERT_FILE", lab_->caFile()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Access> log = lab_->logSince(mark, 5);
  ASSERT_GE(log.size(), 5u) << "profile, settings, agents, functions, collections, accounts";
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(log[i].uri);
    EXPECT_EQ(log[i].port, lab_->tlsPort);
    EXPECT_EQ(log[i].protocol, "HTTP/2.0");
    EXPECT_NE(log[i].gzipRatio, "-") << "the JSON answer was not compressed";
    EXPECT_EQ(log[i].authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(log[i].connection, log[0].connection) << "a new connection";
    EXPECT_EQ(log[i].connectionRequests, log[0].connectionRequests + static_cast<int>(i));
  }
}

TEST_F(Nginx, ARedirectFromHttpsToHttpLosesAuthorization) {
  const size_t mark = lab_->logMark();
  const CliRun r =
      tool({"profile"}, {{"PARLORA_BASE_URL", lab_->tlsURL("/down")}, {"SSL_CERT_FILE", lab_->caFile()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(kPrinted)) << r.out;
  const std::vector<Access> log = lab_->logSince(mark, 2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].port, lab_->tlsPort);
  EXPECT_EQ(log[0].status, 301);
  EXPECT_EQ(log[0].authorization, std::string("Bearer ") + kToken);
  EXPECT_EQ(log[1].port, lab_->plainPort);
  EXPECT_EQ(log[1].uri, "/down/rest-api/profile");
  EXPECT_EQ(log[1].authorization, "-") << "the token went over plain http";
}

TEST_F(Nginx, ControlCharactersOfErrorBodiesAreEscaped) {
  struct Case {
    std::string prefix;
    std::string err;
  };
  const Case cases[] = {
      {"/ctl", "error: bad\\x1b]0;owned\\a\nmessage: x\\x1b[2Jy\n"},
      {"/raw", "HTTP 502: <h1>\\x1b[31mBad\\a \\u009b8m gateway</h1>\n"},
  };
  for (const Case& c : cases) {
    const CliRun r =
        tool({"accounts"}, {{"PARLORA_BASE_URL", lab_->tlsURL(c.prefix)}, {"SSL_CERT_FILE", lab_->caFile()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Proxied, PlainAndTunnelledProxyingWithCredentials) {
  struct Case {
    std::string name;
    std::string baseURL;
    std::string password;
    bool ok;
    std::string err;  // the start of standard error when not ok
  };
  const Case cases[] = {
      {"plain", lab_->plainURL(), kProxyPassword, true, ""},
      {"CONNECT", lab_->tlsURL(), kProxyPassword, true, ""},
      {"plain, wrong password", lab_->plainURL(), "n0tright", false, "HTTP 401: "},
      {"CONNECT, wrong password", lab_->tlsURL(), "n0tright", false,
       "error: Failure when receiving data from the peer: CONNECT tunnel failed, response 401"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = lab_->logMark();
    const size_t proxied = lab_->proxyLog().size();
    const std::string proxy = lab_->proxyURL(c.password);
    const CliRun r = tool({"profile"}, {{"PARLORA_BASE_URL", c.baseURL},
                                        {"SSL_CERT_FILE", lab_->caFile()},
                                        {"HTTP_PROXY", proxy},
                                        {"https_proxy", proxy}});
    const std::string proxyLog = lab_->proxyLog().substr(proxied);
    if (c.ok) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.starts_with(kPrinted)) << r.out;
      const std::vector<Access> log = lab_->logSince(mark, 1);
      ASSERT_EQ(log.size(), 1u);
      if (c.baseURL == lab_->tlsURL()) {
        EXPECT_NE(proxyLog.find("CONNECT api.test:" + std::to_string(lab_->tlsPort)), std::string::npos)
            << proxyLog;
        EXPECT_EQ(log[0].protocol, "HTTP/2.0") << "through the tunnel";
      } else {
        EXPECT_NE(log[0].via.find("tinyproxy"), std::string::npos) << log[0].via;
      }
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
      EXPECT_TRUE(lab_->logSince(mark, 0).empty());
    }
  }
}

// PARLORA_DEBUG=api through tinyproxy with its password, plain with a body
// holding the token and the password, and tunnelled: the trace shows the
// proxy and its headers with neither (tool() checks every form), and
// standard output and the status stay those of an untraced run. (nginx ends
// an HTTP/2 stream whose body it did not read, so the tunnelled request has
// none.)
TEST_F(Proxied, TheTraceHidesTheTokenAndTheProxyPassword) {
  const std::string body = std::string(R"({"note":")") + kToken + " " + kProxyPassword + "\"}";
  for (const std::string& baseURL : {lab_->plainURL(), lab_->tlsURL()}) {
    SCOPED_TRACE(baseURL);
    const bool tunnel = baseURL == lab_->tlsURL();
    const std::vector<std::string> args =
        tunnel ? std::vector<std::string>{"profile"} : std::vector<std::string>{"settings", "update", "--body", body};
    Environment env = {{"PARLORA_BASE_URL", baseURL},
                       {"SSL_CERT_FILE", lab_->caFile()},
                       {"HTTP_PROXY", lab_->proxyURL()},
                       {"HTTPS_PROXY", lab_->proxyURL()}};
    const CliRun plain = tool(args, env);
    ASSERT_EQ(plain.status, 0) << plain.err;
    env["PARLORA_DEBUG"] = "api";
    const CliRun traced = tool(args, env);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.out, plain.out);
    const std::string proxy = lab_->proxyURL();
    const std::string shownProxy = proxy.substr(0, proxy.find("://") + 3) + proxy.substr(proxy.rfind('@') + 1);
    EXPECT_NE(traced.err.find("* proxy: " + shownProxy + (tunnel ? " (from HTTPS_PROXY)" : " (from HTTP_PROXY)")),
              std::string::npos)
        << traced.err;
    EXPECT_NE(traced.err.find("> Proxy-Authorization: Basic [hidden]\n"), std::string::npos) << traced.err;
    // HTTP/2 writes header names in lower case.
    EXPECT_NE(traced.err.find(tunnel ? "> authorization: Bearer [hidden]\n" : "> Authorization: Bearer [hidden]\n"),
              std::string::npos)
        << traced.err;
    if (!tunnel) {
      EXPECT_NE(traced.err.find("> {\"note\":\"[hidden] [hidden]\"}\n"), std::string::npos) << traced.err;
    } else {
      EXPECT_NE(traced.err.find("> CONNECT api.test:" + std::to_string(lab_->tlsPort)), std::string::npos);
      EXPECT_NE(traced.err.find(", HTTP/2, new connection\n"), std::string::npos) << traced.err;
    }
  }
}

TEST_F(Proxied, NoProxyForms) {
  const std::string port = std::to_string(lab_->plainPort);
  struct Case {
    Environment env;
    bool direct;
  };
  const Case cases[] = {
      {{{"NO_PROXY", "api.test"}}, true},
      {{{"NO_PROXY", ".api.test"}}, true},
      {{{"NO_PROXY", "test"}}, true},
      {{{"NO_PROXY", "i.test"}}, false},
      {{{"NO_PROXY", "API.Test"}}, true},
      {{{"NO_PROXY", " other.test ,\tapi.test "}}, true},
      {{{"NO_PROXY", "api.test:" + port}}, true},
      {{{"NO_PROXY", "api.test:1"}}, false},
      {{{"NO_PROXY", "*"}}, true},
      {{{"NO_PROXY", "127.0.0.0/8,[::1]"}}, false},  // names are not looked up to match addresses
      {{{"no_proxy", "other.test"}, {"NO_PROXY", "api.test"}}, false},
      {{{"no_proxy", "api.test"}, {"NO_PROXY", "other.test"}}, true},
  };
  for (const Case& c : cases) {
    Environment env = c.env;
    env["PARLORA_BASE_URL"] = lab_->plainURL();
    env["HTTP_PROXY"] = lab_->proxyURL();
    const std::string label = c.env.begin()->first + "=" + c.env.begin()->second;
    const size_t mark = lab_->logMark();
    const CliRun r = tool({"profile"}, env);
    ASSERT_EQ(r.status, 0) << label << ": " << r.err;
    const std::vector<Access> log = lab_->logSince(mark, 1);
    ASSERT_EQ(log.size(), 1u) << label;
    EXPECT_EQ(log[0].via == "-", c.direct) << label << ": Via " << log[0].via;
  }
}

// The built program as a user runs it, with the process environment and
// file descriptors: names come from the namespace's own /etc/hosts.
TEST_F(Proxied, TheProgramInAPrivateNamespace) {
  struct Case {
    std::string name;
    std::vector<std::string> env;
    int status;
    std::string output;  // standard output and error together
  };
  const Case cases[] = {
      {"through the proxy",
       {"PARLORA_BASE_URL=" + lab_->tlsURL(), "HTTPS_PROXY=" + lab_->proxyURL(),
        "SSL_CERT_FILE=" + lab_->caFile()},
       0,
       kPrinted},
      {"an error page",
       {"PARLORA_BASE_URL=" + lab_->tlsURL("/raw"), "SSL_CERT_DIR=" + lab_->caDir()},
       1,
       "HTTP 502: <h1>\\x1b[31mBad\\a \\u009b8m gateway</h1>\n"},
      {"a proxy URL that does not parse",
       {"PARLORA_BASE_URL=" + lab_->tlsURL(), "https_proxy=http://tester:s3cret.pw@127.0.0.1:99999"},
       1,
       "error: invalid proxy \"http://xxxxx@127.0.0.1:99999\" in https_proxy: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", std::string("PARLORA_TOKEN=") + kToken};
    env.insert(env.end(), c.env.begin(), c.env.end());
    testkit::Process program(lab_->isolated({testkit::toolBinary(), "profile"}),
                             {.env = env, .stderrTo = testkit::StderrTo::withStdout});
    EXPECT_EQ(program.finish(30s), c.status);
    const std::string& output = program.out();
    EXPECT_TRUE(output.starts_with(c.output)) << output;
    expectNoSecret(output, "");
  }
}

}  // namespace
}  // namespace parlora::e2e
