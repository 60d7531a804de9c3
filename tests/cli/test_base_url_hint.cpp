// A base URL that cannot be right gets a hint line after the error that it
// caused: no scheme, a trailing /rest-api, https to a server without TLS.
#include "cli/base_url_hint.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "cli/root.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::cli {
namespace {

using testkit::FakeServer;
using testkit::Reply;

// `parlora accounts` with `baseURL`.
testing::CliRun accountsWith(const std::string& baseURL) {
  Hooks hooks;
  hooks.http.timeout = std::chrono::seconds(20);
  return testing::runCli({"accounts"}, {{"PARLORA_BASE_URL", baseURL}, {"PARLORA_TOKEN", "t"}}, hooks);
}

TEST(BaseURLHint, FromRealFailures) {
  FakeServer server;
  server.on("GET", "/rest-api/rest-api/accounts",
            Reply::json(R"({"success":false,"error":"not_found","message":"nothing here"})", 404));
  const std::string url = server.url();  // http://127.0.0.1:PORT
  const std::string hostPort = url.substr(std::string("http://").size());

  auto r = accountsWith(url + "/rest-api/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: not_found\nmessage: nothing here\n"
                   "hint: the base URL is the API root without /rest-api, which every request path begins with: "
                   "--base-url " + url + "\n");

  r = accountsWith(hostPort);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("error: parse \"" + hostPort + "/rest-api/accounts\": ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nhint: the base URL needs a scheme: --base-url https://" + hostPort +
                              " (or http:// for a server without TLS, such as parlora-sandbox)\n"))
      << r.err;

  r = accountsWith("https://" + hostPort);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("error: SSL connect error")) << r.err;
#ifndef _WIN32
  // Schannel's error for a plain HTTP answer ("failed to receive handshake")
  // is the one of any failed handshake: no hint can rest on it.
  EXPECT_TRUE(r.err.ends_with("\nhint: the server answers plain HTTP, not TLS: --base-url " + url + "\n")) << r.err;
#endif
  // Only the first of these reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(BaseURLHint, OnlyWhereTheBaseURLIsToBlame) {
  const Error apiError = Error::api(APIError{404, "not_found", "", ""});
  const Error parseError("parse \"x/rest-api/accounts\": Bad scheme");
  const Error tlsError("SSL connect error: error:0A00010B:SSL routines::wrong version number");
  const Error other("Couldn't connect to server");
  const Error emptyError("parse \"/rest-api/accounts\": Bad scheme");
  const Error schemeError("parse \"htp://api.example.com/rest-api/accounts\": unsupported protocol scheme \"htp\"");
  struct Case {
    const char* baseURL;
    const Error& error;
    bool hint;
  } cases[] = {
      {"https://api.example.com", apiError, false},
      {"https://api.example.com/rest-api", apiError, true},
      {"https://api.example.com/REST-API//", apiError, true},
      {"https://api.example.com/rest-api", other, false},  // not the service's answer
      {"api.example.com", parseError, true},
      {"api.example.com", other, false},
      {"https://api.example.com", tlsError, true},
      {"http://api.example.com", tlsError, false},
      {"https://api.example.com", other, false},
      {"HTTPS://api.example.com", tlsError, true},
      {"Https://api.example.com/", tlsError, true},
      {"", emptyError, true},
      {" ", emptyError, true},
      {"", other, false},
      {"htp://api.example.com", schemeError, true},
      {"htp://api.example.com", other, false},
      {"http://api.example.com", schemeError, false},  // a redirect to another scheme
  };
  for (const Case& c : cases) {
    const std::string hint = baseURLHint(c.baseURL, c.error);
    EXPECT_EQ(!hint.empty(), c.hint) << c.baseURL << " / " << c.error.text() << ": " << hint;
    if (!hint.empty()) {
      EXPECT_TRUE(hint.starts_with("hint: ") && hint.ends_with("\n")) << hint;
    }
  }
}

// The URL a hint suggests hides a password as the error lines do.
TEST(BaseURLHint, HidesTheUserInfoOfEveryURL) {
  const Error apiError = Error::api(APIError{404, "not_found", "", ""});
  const Error parseError("parse \"xxxxx@h:1/rest-api/accounts\": Port number was not a decimal number");
  const Error tlsError("SSL connect error: error:0A00010B:SSL routines::wrong version number");
  struct Case {
    const char* baseURL;
    const Error& error;
    const char* want;
  } cases[] = {
      {"alice:BASEPASS@h:1", parseError,
       "hint: the base URL needs a scheme: --base-url https://xxxxx@h:1 (or http:// for a server without TLS, "
       "such as parlora-sandbox)\n"},
      {"https://alice:BASEPASS@h/rest-api", apiError,
       "hint: the base URL is the API root without /rest-api, which every request path begins with: "
       "--base-url https://xxxxx@h\n"},
      {"https://alice:BASE@PASS@h:8443/", tlsError,
       "hint: the server answers plain HTTP, not TLS: --base-url http://xxxxx@h:8443\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(baseURLHint(c.baseURL, c.error), c.want) << c.baseURL;
}

// A base URL that is empty or has another scheme than http and https says
// what to give instead, from a real run.
TEST(BaseURLHint, EmptyOrOtherScheme) {
  struct Case {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"accounts", "--base-url", ""},
       std::string("hint: the base URL is empty: give the API root, such as --base-url ") + DefaultBaseURL +
           ", or leave --base-url and PARLORA_BASE_URL out for that default\n"},
      {{"accounts", "--base-url", "htp://alice:pw@127.0.0.1:1/"},
       "hint: the base URL's scheme is https:// (or http:// for a server without TLS): "
       "--base-url https://xxxxx@127.0.0.1:1\n"},
  };
  for (const Case& c : cases) {
    const auto r = testing::runCli(c.args, {{"PARLORA_TOKEN", "t"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("error: parse \"")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n" + c.hint)) << r.err;
  }
}

// Only a request to the built-in default address that got no answer says
// where it went; an address that was given, and an answer, say nothing more.
TEST(BaseURLHint, TheBuiltInDefaultIsNamedWhenItCannotBeReached) {
  int closed;
  {
    FakeServer gone;
    closed = gone.port();
  }
  // The request goes to a proxy on a closed loopback port, never out.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed);
  const std::string hint = std::string("hint: ") + DefaultBaseURL +
                           " is the built-in default address; to reach another, give --base-url URL or set "
                           "PARLORA_BASE_URL\n";
  struct Case {
    std::vector<std::string> args;
    Environment env;
    bool hint;
  } cases[] = {
      {{"accounts"}, {}, true},
      {{"accounts"}, {{"PARLORA_BASE_URL", DefaultBaseURL}}, false},
      {{"accounts", "--base-url", DefaultBaseURL}, {}, false},
  };
  for (Case& c : cases) {
    c.env["PARLORA_TOKEN"] = "t";
    c.env["HTTPS_PROXY"] = proxy;
    c.env["HTTP_PROXY"] = proxy;
    Hooks hooks;
    hooks.http.timeout = std::chrono::seconds(20);
    const auto r = testing::runCli(c.args, c.env, hooks);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("error: Couldn't connect to server")) << r.err;
    EXPECT_EQ(r.err.ends_with("\n" + hint), c.hint) << r.err;
    EXPECT_EQ(r.err.find("hint:") != std::string::npos, c.hint) << r.err;
  }
  EXPECT_EQ(builtInBaseURLHint(DefaultBaseURL, Error::api(APIError{503, "", "", ""})), "");
  EXPECT_EQ(builtInBaseURLHint(DefaultBaseURL, Error::wrap("accounts: ", Error::unreachable("x"))), hint);
}

}  // namespace
}  // namespace parlora::cli
