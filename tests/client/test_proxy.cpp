// Which proxy a request takes, how its URL is read, and what an error
// shows of it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/http.hpp"
#include "client/proxy.hpp"
#include "client/url_parts.hpp"
#include "http_requests.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::client {
namespace {

using testkit::FakeServer;
using testkit::RecordedRequest;
using testkit::Reply;
using testing::get;
using testing::quiet;


TEST(ProxyFor, ChoosesByVariableAndHost) {
  using Env = std::map<std::string, std::string>;
  const std::string p = "http://10.9.9.9:3128", q = "http://10.8.8.8:3128";
  struct Case {
    const char* label;
    Env env;
    Target target;
    std::string want;  // the proxy URL, "" for none
  };
  const Target plain{"http", "api.test", 80};
  const Target secure{"https", "api.test", 443};
  const auto host = [](const char* scheme, const char* name) { return Target{scheme, name, 443}; };
  const Case cases[] = {
      {"upper case", {{"HTTP_PROXY", p}}, plain, p},
      {"lower case", {{"http_proxy", p}}, plain, p},
      {"lower case wins", {{"http_proxy", q}, {"HTTP_PROXY", p}}, plain, q},
      {"https takes its own", {{"HTTPS_PROXY", p}, {"HTTP_PROXY", q}}, secure, p},
      {"https lower case wins", {{"https_proxy", q}, {"HTTPS_PROXY", p}}, secure, q},
      {"not for plain http", {{"HTTPS_PROXY", p}}, plain, ""},
      {"without a scheme: http", {{"HTTPS_PROXY", "10.9.9.9:3128"}}, secure, p},
      // In a CGI program HTTP_PROXY holds the request's Proxy: header.
      {"CGI: HTTP_PROXY ignored", {{"HTTP_PROXY", p}, {"REQUEST_METHOD", "GET"}}, plain, ""},
      {"CGI: http_proxy kept", {{"http_proxy", q}, {"HTTP_PROXY", p}, {"REQUEST_METHOD", "GET"}}, plain, q},
      {"CGI: HTTPS_PROXY kept", {{"HTTPS_PROXY", p}, {"REQUEST_METHOD", "POST"}}, secure, p},
      {"no_proxy", {{"HTTPS_PROXY", p}, {"NO_PROXY", "*.api.test"}}, host("https", "sub.api.test"), ""},
      {"no_proxy lower case wins", {{"HTTPS_PROXY", p}, {"no_proxy", "other.test"}, {"NO_PROXY", "api.test"}},
       secure, p},
      // Loopback never goes through a proxy.
      {"localhost", {{"HTTPS_PROXY", p}}, host("https", "localhost"), ""},
      {"localhost.", {{"HTTPS_PROXY", p}}, host("https", "localhost."), ""},
      {"127.0.0.1", {{"HTTPS_PROXY", p}}, host("https", "127.0.0.1"), ""},
      {"127.0.0.2", {{"HTTPS_PROXY", p}}, host("https", "127.0.0.2"), ""},
      {"127.255.255.254", {{"HTTPS_PROXY", p}}, host("https", "127.255.255.254"), ""},
      {"[::1]", {{"HTTPS_PROXY", p}}, host("https", "[::1]"), ""},
      {"[0:0:0:0:0:0:0:1]", {{"HTTPS_PROXY", p}}, host("https", "[0:0:0:0:0:0:0:1]"), ""},
      {"[::ffff:127.0.0.1]", {{"HTTPS_PROXY", p}}, host("https", "[::ffff:127.0.0.1]"), ""},
      {"[::ffff:7f00:2]", {{"HTTPS_PROXY", p}}, host("https", "[::ffff:7f00:2]"), ""},
      // ... and nothing else counts as loopback.
      {"128.0.0.1", {{"HTTPS_PROXY", p}}, host("https", "128.0.0.1"), p},
      {"126.255.255.255", {{"HTTPS_PROXY", p}}, host("https", "126.255.255.255"), p},
      {"[::2]", {{"HTTPS_PROXY", p}}, host("https", "[::2]"), p},
      {"[::ffff:10.0.0.1]", {{"HTTPS_PROXY", p}}, host("https", "[::ffff:10.0.0.1]"), p},
      {"localhost.example", {{"HTTPS_PROXY", p}}, host("https", "localhost.example"), p},
      {"localhost..", {{"HTTPS_PROXY", p}}, host("https", "localhost.."), p},
  };
  for (const Case& c : cases) {
    Result<Proxy> got = proxyFor(c.target, c.env);
    ASSERT_TRUE(got) << c.label << ": " << got.error().text();
    EXPECT_EQ(got->url, c.want) << c.label;
  }
}

// Every scheme a proxy may have, and a few it may not.
TEST(ProxyFor, AcceptsTheProxySchemes) {
  const Target target{"https", "api.test", 443};
  for (const char* scheme : {"http", "https", "socks4", "socks4a", "socks5", "socks5h", "SOCKS5H"}) {
    Result<Proxy> got = proxyFor(target, {{"HTTPS_PROXY", std::string(scheme) + "://10.9.9.9:1080"}});
    ASSERT_TRUE(got) << scheme << ": " << got.error().text();
    EXPECT_EQ(got->url, detail::asciiLower(scheme) + "://10.9.9.9:1080");
  }
  for (const char* scheme : {"ftp", "socks", "socks6"}) {
    Result<Proxy> got = proxyFor(target, {{"HTTPS_PROXY", std::string(scheme) + "://10.9.9.9:1080"}});
    ASSERT_FALSE(got) << scheme;
    EXPECT_EQ(got.error().text(), "invalid proxy \"" + std::string(scheme) + "://10.9.9.9:1080\" in HTTPS_PROXY: "
                                  "unsupported proxy scheme \"" + scheme + "\"");
  }
}

TEST(HttpClient, ProxiesComeFromEitherCaseLowerWinning) {
  FakeServer proxyA, proxyB, direct;
  proxyA.fallback(Reply::text("via A"));
  proxyB.fallback(Reply::text("via B"));
  direct.fallback(Reply::text("direct"));
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const std::string a = proxyA.url(), b = proxyB.url();
  const Case cases[] = {
      {{{"HTTP_PROXY", a}}, "via A"},
      {{{"http_proxy", a}}, "via A"},
      {{{"http_proxy", b}, {"HTTP_PROXY", a}}, "via B"},
      {{{"HTTPS_PROXY", a}}, "direct"},  // not for plain http
      {{{"HTTP_PROXY", a}, {"NO_PROXY", "parlora.invalid"}}, "direct"},
      {{{"HTTP_PROXY", a}, {"no_proxy", "*"}}, "direct"},
      {{{"HTTP_PROXY", a}, {"no_proxy", "other.invalid"}, {"NO_PROXY", "parlora.invalid"}}, "via A"},
  };
  // The name is answered by the resolve hook, so a direct request reaches
  // `direct` and nothing asks the system's resolver.
  const std::string port = std::to_string(direct.port());
  const std::string url = "http://parlora.invalid:" + port + "/rest-api/x?y=1";
  for (const Case& c : cases) {
    Options o = quiet();
    o.environment = c.env;
    o.resolve = {"parlora.invalid:" + port + ":127.0.0.1"};
    HttpClient client(o);
    auto got = client.send(get(url));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, c.want);
  }
  const auto seen = proxyA.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, url);
  EXPECT_EQ(proxyB.requests().size(), 1u);
}

TEST(HttpClient, ProxyCredentialsGoToTheProxyDecoded) {
  FakeServer proxy;
  proxy.fallback(Reply::text("proxied"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(proxy.port());
  struct Case {
    std::string proxyURL;
    std::string want;  // Proxy-Authorization, "" for none
  };
  const Case cases[] = {
      {"http://us%20er:p%40ss%3Aw%2Fd@" + hostPort, "Basic dXMgZXI6cEBzczp3L2Q="},  // "us er:p@ss:w/d"
      {"tester:s3cret@" + hostPort, "Basic dGVzdGVyOnMzY3JldA=="},                  // no scheme: http
      {"http://" + hostPort, ""},
  };
  for (const Case& c : cases) {
    Options o = quiet();
    o.environment = {{"http_proxy", c.proxyURL}};
    HttpClient client(o);
    auto got = client.send(get("http://api.parlora.invalid/x"));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, "proxied");
    const RecordedRequest r = proxy.last();
    EXPECT_EQ(r.target, "http://api.parlora.invalid/x");
    EXPECT_EQ(r.header("Proxy-Authorization"), c.want) << c.proxyURL;
    EXPECT_EQ(r.hasHeader("Proxy-Authorization"), !c.want.empty()) << c.proxyURL;
  }
}

// Malformed proxy values that each hold the password "pa55w0rd" in some
// form: no error text shows any part of it.
TEST(HttpClient, ProxyErrorsNeverShowThePassword) {
  int closed;
  {
    FakeServer gone;
    closed = gone.port();
  }
  const std::string down = "127.0.0.1:" + std::to_string(closed);
  struct Case {
    std::string variable;
    std::string value;
    std::string want;  // the whole error text, or its start when it ends in "..."
  };
  const Case cases[] = {
      {"HTTPS_PROXY", "alice:pa55://w0rd@127.0.0.1:3128", "invalid proxy \"xxxxx@127.0.0.1:3128\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "http://alice:pa55w0rd", "invalid proxy in HTTPS_PROXY: ..."},
      {"https_proxy", "alice:pa55w0rd", "invalid proxy in https_proxy: ..."},
      {"HTTPS_PROXY", "http://alice:pa55w0rd@", "invalid proxy \"http://xxxxx@\" in HTTPS_PROXY: No host part in the URL"},
      {"HTTPS_PROXY", "http://alice:pa55w0rd@127.0.0.1:99999",
       "invalid proxy \"http://xxxxx@127.0.0.1:99999\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "http://alice:pa55@w0rd@127.0.0.1:99999",
       "invalid proxy \"http://xxxxx@127.0.0.1:99999\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "http://alice:pa55/w0rd@127.0.0.1:1", "invalid proxy \"http://xxxxx@127.0.0.1:1\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "http://alice:pa55w0rd@[::1", "invalid proxy \"http://xxxxx@[::1\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "alice:pa55w0rd@127.0.0.1:port", "invalid proxy \"xxxxx@127.0.0.1:port\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "ftp://alice:pa55w0rd@127.0.0.1:21",
       "invalid proxy \"ftp://xxxxx@127.0.0.1:21\" in HTTPS_PROXY: unsupported proxy scheme \"ftp\""},
      {"HTTPS_PROXY", "ftp://10.0.0.1:21", "invalid proxy \"ftp://10.0.0.1:21\" in HTTPS_PROXY: unsupported proxy scheme \"ftp\""},
      {"HTTPS_PROXY", "http://alice:pa55%00w0rd@127.0.0.1:1",
       "invalid proxy \"http://xxxxx@127.0.0.1:1\" in HTTPS_PROXY: ..."},
      {"HTTPS_PROXY", "http://alice:pa55w0rd@" + down, "Couldn't connect to server..."},
      {"HTTP_PROXY", "http://alice:pa55w0rd", "invalid proxy in HTTP_PROXY: ..."},
  };
  for (const Case& c : cases) {
    Options o = quiet();
    o.environment = {{c.variable, c.value}};
    HttpClient client(o);
    const std::string scheme = c.variable == "HTTP_PROXY" ? "http" : "https";
    auto got = client.send(get(scheme + "://api.parlora.invalid/x", {{"Authorization", "Bearer tok3n"}}));
    ASSERT_FALSE(got) << c.value;
    const std::string text = got.error().text();
    if (c.want.ends_with("...")) {
      EXPECT_TRUE(text.starts_with(c.want.substr(0, c.want.size() - 3))) << text;
    } else {
      EXPECT_EQ(text, c.want);
    }
    for (const char* piece : {"pa55", "w0rd", "tok3n"}) EXPECT_EQ(text.find(piece), std::string::npos) << text;
  }
}

TEST(HttpClient, LoopbackIsNeverProxied) {
  FakeServer server;
  server.on("GET", "/x", Reply::text("direct"));
  Options o = quiet();
  o.environment = {{"http_proxy", "http://127.0.0.1:1"}};
  HttpClient client(o);
  for (const char* host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]"}) {
    auto got = client.send(get(server.url(host) + "/x"));
#ifdef _WIN32
    // Windows' IPv6 sockets take no IPv4-mapped address: the request fails,
    // but on its direct way, not through the proxy on port 1.
    if (std::string_view(host).starts_with("[::ffff:")) {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().text().find("::ffff:127.0.0.1 port " + std::to_string(server.port())), std::string::npos)
          << got.error().text();
      continue;
    }
#endif
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, "direct");
  }
}

}  // namespace
}  // namespace parlora::client
