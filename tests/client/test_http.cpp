/*
 * Sends requests through HttpClient to FakeServer instances and checks both ends of each exchange:
 * the result handed back, and the requests the server recorded. A test registers its replies,
 * builds a client from quiet() options, sends, and only then reads the recording, so a reply has
 * to be registered before the send that needs it. Failures are returned as values with a text, so
 * a result is asserted to hold a response before its status or body is read. The two tables for
 * keepsAuthorization and resolveURL call those functions directly and need no server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "client/http.hpp"
#include "http_requests.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::client {
namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::RecordedRequest;
using testkit::Reply;
using testing::get;
using testing::quiet;


TEST(HttpClient, GetSendsNoBodyAndOnlyTheGivenHeaders) {
  FakeServer server;
  server.on("GET", "/x", Reply::text("hi"));
  HttpClient client(quiet());
  auto got = client.send(get(server.url() + "/x", {{"Accept", "application/json"}}));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "hi");

  const RecordedRequest r = server.last();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.header("Accept"), "application/json");
  // libcurl sends an Accept header of its own unless it is replaced. A count of one shows that the
  // caller's value took its place and was not sent next to it.
  EXPECT_EQ(r.headerCount("Accept"), 1u);
  // The caller did not give this header. The client asks for gzip by itself, which is why the
  // decompression tests further down need no special request.
  EXPECT_EQ(r.header("Accept-Encoding"), "gzip");
  // These are headers that an HTTP library may add unasked. Streaming the name into the check
  // tells which one turned up when the loop fails.
  for (const char* absent : {"Content-Length", "Content-Type", "User-Agent", "Expect", "Transfer-Encoding"}) {
    EXPECT_FALSE(r.hasHeader(absent)) << absent;
  }
}

TEST(HttpClient, MethodsAndBodiesGoOutAsGiven) {
  FakeServer server;
  const std::string big(300000, 'b');  // large enough for curl to consider 100-continue
  struct Case {
    std::string method;
    // A null pointer means no body at all. The strings it points to are declared outside the loop
    // and so outlive every send.
    const std::string* body;
  };
  const std::string small = R"({"a":1})";
  for (const char* method : {"POST", "PATCH", "DELETE"}) server.on(method, "/m", Reply::text(""));
  for (const Case& c : {Case{"POST", &small}, Case{"PATCH", &small}, Case{"DELETE", nullptr},
                        Case{"POST", &big}, Case{"DELETE", &small}}) {
    // A new client for each case keeps settings of one method, such as the body of a PATCH, from
    // reaching the DELETE that follows it.
    HttpClient client(quiet());
    auto got = client.send(Request{c.method, server.url() + "/m", {}, c.body});
    ASSERT_TRUE(got) << got.error().text();
    const RecordedRequest r = server.last();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.body, c.body ? *c.body : "");
    // The small body is 7 bytes, so its header must read "7". Without a body the expected value is
    // the empty string, so a Content-Length of 0 would fail here.
    EXPECT_EQ(r.header("Content-Length"), c.body ? std::to_string(c.body->size()) : "");
    // With an Expect header, curl would hold the body back and wait for an interim answer from the
    // server. The 300000 byte case is the one that could bring it out.
    EXPECT_FALSE(r.hasHeader("Expect"));
    EXPECT_FALSE(r.hasHeader("Content-Type")) << "curl must not add a form content type";
  }
}

TEST(HttpClient, HeaderValuesWithLineBreaksOrNulAreRefusedBeforeSending) {
  FakeServer server;
  HttpClient client(quiet());
  // The last value needs its explicit length of 3. Built from the literal alone it would end at
  // the NUL and become the harmless value "a", which would be sent.
  for (std::string value : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\rb"),
                            std::string("a\0b", 3)}) {
    auto got = client.send(get(server.url() + "/x", {{"Authorization", value}}));
    ASSERT_FALSE(got);
    // The text names the header but does not repeat its value, so a token in Authorization does
    // not end up in an error message.
    EXPECT_EQ(got.error().text(), "value of header Authorization contains a line break or NUL character");
  }
  // Checked once after all four values: the refusal comes before anything is written to the
  // connection. For the same reason no reply is registered for /x.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, GzipBodiesArriveDecompressed) {
  FakeServer server;
  const std::string json = R"({"success":true,"data":")" + std::string(5000, 'z') + R"("})";
  server.on("GET", "/auto", Reply::json(json));  // the server compresses it on its own
  server.on("GET", "/pre", Reply::gzipped(json));
  HttpClient client(quiet());
  for (const char* path : {"/auto", "/pre"}) {
    auto got = client.send(get(server.url() + path));
    ASSERT_TRUE(got) << got.error().text();
    // Comparing with the plain JSON proves that the caller sees decoded bytes, whichever way the
    // reply came to be compressed.
    EXPECT_EQ(got->body, json) << path;
  }
}

TEST(HttpClient, ABodyThatIsNotGzipIsAnError) {
  FakeServer server;
  server.on("GET", "/bad", Reply::brokenGzip());
  HttpClient client(quiet());
  auto got = client.send(get(server.url() + "/bad"));
  ASSERT_FALSE(got);
  // Only one word is matched, because the sentence around it is libcurl's own and may be worded
  // differently in another release.
  EXPECT_NE(got.error().text().find("Encoding"), std::string::npos) << got.error().text();
}

TEST(HttpClient, RedirectsChangeMethodAndBodyByStatus) {
  struct Case {
    int status;
    std::string method;
    std::string wantMethod;
    bool keepsBody;
  };
  // 301, 302 and 303 turn the request into a GET without a body, whatever the first method was;
  // 307 and 308 repeat method and body. So a PATCH answered with 302 arrives at /to as a bare GET,
  // while a PATCH answered with 308 arrives as a PATCH with the same JSON.
  const Case cases[] = {
      {301, "POST", "GET", false},     {302, "PATCH", "GET", false}, {303, "DELETE", "GET", false},
      {303, "GET", "GET", false},      {307, "POST", "POST", true},  {308, "PATCH", "PATCH", true},
      {307, "DELETE", "DELETE", true},
  };
  const std::string body = R"({"k":"v"})";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    // A server per case starts with an empty recording, so index 0 is the first request and index
    // 1 the redirected one.
    FakeServer server;
    server.on(c.method, "/from", Reply::redirect(c.status, "/to?x=1"));
    // Registered under the wanted method only: a client that followed with another method would
    // not get "done".
    server.on(c.wantMethod, "/to", Reply::text("done"));
    HttpClient client(quiet());
    // The GET case still carries Content-Type although it has no body, so it also shows that 303
    // strips the header from a request that stays a GET.
    const bool sendBody = c.method != "GET";
    auto got = client.send(Request{c.method,
                                   server.url() + "/from",
                                   {{"Content-Type", "application/json"}},
                                   sendBody ? &body : nullptr});
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, "done");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, c.wantMethod);
    // The Location was given as a path only. It is resolved against the first URL, and its query
    // is kept.
    EXPECT_EQ(reqs[1].target, "/to?x=1");
    EXPECT_EQ(reqs[1].body, c.keepsBody ? body : "");
    // Content-Type and Content-Length describe a body, so they have to go when the body goes and
    // stay when it is repeated.
    EXPECT_EQ(reqs[1].hasHeader("Content-Type"), c.keepsBody);
    EXPECT_EQ(reqs[1].hasHeader("Content-Length"), c.keepsBody);
  }
}

// Another port of the same address is another service: the token stays
// only while scheme, host and port stay, and once dropped it stays dropped.
TEST(HttpClient, AuthorizationFollowsOnlyToTheSameOriginAndStaysDropped) {
  FakeServer server, otherPort;
  // The same server and port as server.url(), but written with another host name, which makes it a
  // different origin.
  const std::string byName = server.url("localhost");
  server.on("GET", "/start", Reply::redirect(302, server.url() + "/same"));
  server.on("GET", "/same", Reply::redirect(301, "//127.0.0.1:" + std::to_string(server.port()) + "/relative"));
  server.on("GET", "/relative", Reply::redirect(307, otherPort.url() + "/port"));
  otherPort.on("GET", "/port", Reply::redirect(308, server.url() + "/back"));
  server.on("GET", "/back", Reply::redirect(303, byName + "/name"));
  server.on("GET", "/name", Reply::text("end"));
  HttpClient client(quiet());
  auto got = client.send(get(server.url() + "/start", {{"Authorization", "Bearer t"}, {"Accept", "a/b"}}));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->body, "end");
  const auto reqs = server.requests();
  const auto other = otherPort.requests();
  // The chain runs /start, /same, /relative, then /port on the other server, then /back and /name.
  // That makes five requests here and one there, and the indexes below rely on this order.
  ASSERT_EQ(reqs.size(), 5u);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer t");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer t");
  EXPECT_EQ(reqs[2].header("Authorization"), "Bearer t") << "a scheme-relative redirect to the same origin";
  EXPECT_FALSE(other[0].hasHeader("Authorization")) << "another port of the same address";
  EXPECT_FALSE(reqs[3].hasHeader("Authorization")) << "back on the first origin, still dropped";
  // The token was already gone before this hop, so the change of host name is not what is tested
  // here. The localhost row in the origin table covers that alone.
  EXPECT_FALSE(reqs[4].hasHeader("Authorization"));
  // Only Authorization is dropped. An ordinary header goes along on each of the five requests,
  // across the change of port and back.
  for (const auto& r : reqs) EXPECT_EQ(r.header("Accept"), "a/b");
}

TEST(HttpClient, AuthorizationNeverLeavesTLSForClearText) {
  if (!FakeServer::httpsAvailable()) GTEST_SKIP() << "the fake https server needs OpenSSL, absent from this build";
  FakeServer secure(FakeServer::Scheme::https), plain;
  secure.on("GET", "/start", Reply::redirect(302, secure.url() + "/still-tls"));
  secure.on("GET", "/still-tls", Reply::redirect(301, plain.url() + "/clear"));
  plain.on("GET", "/clear", Reply::redirect(307, plain.url() + "/clear-again"));
  plain.on("GET", "/clear-again", Reply::redirect(308, secure.url() + "/back"));
  secure.on("GET", "/back", Reply::text("end"));
  Options o = quiet();
  // The client has to be told to accept the fake server's certificate, or the first handshake
  // would fail before a redirect is seen.
  o.caInfo = FakeServer::certificateFile();
  HttpClient client(o);
  auto got = client.send(get(secure.url() + "/start", {{"Authorization", "Bearer t"}}));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->body, "end");
  const auto tls = secure.requests();
  const auto clear = plain.requests();
  // /start, /still-tls and /back arrive over TLS, the two /clear hops in between do not. The
  // counts are asserted first because the checks below index into both lists.
  ASSERT_EQ(tls.size(), 3u);
  ASSERT_EQ(clear.size(), 2u);
  EXPECT_EQ(tls[0].header("Authorization"), "Bearer t");
  EXPECT_EQ(tls[1].header("Authorization"), "Bearer t") << "https to https on the same origin keeps it";
  EXPECT_FALSE(clear[0].hasHeader("Authorization")) << "same host, but no longer https";
  EXPECT_FALSE(clear[1].hasHeader("Authorization"));
  EXPECT_FALSE(tls[2].hasHeader("Authorization")) << "back on https, still dropped";
}

TEST(HttpClient, AuthorizationOriginRule) {
  struct Case {
    Target from;
    Target to;
    bool keeps;
  };
  const Case cases[] = {
      {{"https", "api.example.com", 443}, {"https", "api.example.com", 443}, true},
      {{"http", "127.0.0.1", 18081}, {"http", "127.0.0.1", 18081}, true},
      {{"http", "127.0.0.1", 18081}, {"http", "127.0.0.1", 18082}, false},
      {{"https", "api.example.com", 443}, {"https", "api.example.com", 8443}, false},
      {{"https", "api.example.com", 443}, {"https", "v2.api.example.com", 443}, false},
      {{"https", "api.example.com", 443}, {"https", "example.com", 443}, false},
      {{"https", "localhost", 443}, {"https", "127.0.0.1", 443}, false},
      {{"https", "[::1]", 443}, {"https", "[::1]", 443}, true},
      // The upgrade to TLS, on the default ports only.
      {{"http", "api.example.com", 80}, {"https", "api.example.com", 443}, true},
      {{"http", "api.example.com", 8080}, {"https", "api.example.com", 443}, false},
      {{"http", "api.example.com", 80}, {"https", "api.example.com", 8443}, false},
      {{"http", "api.example.com", 80}, {"https", "v2.api.example.com", 443}, false},
      {{"http", "api.example.com", 443}, {"https", "api.example.com", 443}, false},
      // Never out of TLS.
      {{"https", "api.example.com", 443}, {"http", "api.example.com", 80}, false},
      {{"https", "api.example.com", 443}, {"http", "api.example.com", 443}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keepsAuthorization(c.from, c.to), c.keeps)
        << c.from.scheme << "://" << c.from.host << ":" << c.from.port << " to " << c.to.scheme << "://" << c.to.host
        << ":" << c.to.port;
  }
}

TEST(HttpClient, TenRequestsAtMost) {
  FakeServer server;
  std::atomic<int> until{0};  // the hop that answers 200; 0: never
  server.fallback(Reply::text("", 404));
  // Twelve hops are registered, more than the limit lets through, so it is the limit that ends the
  // chain and not a missing page.
  for (int i = 0; i < 12; ++i) {
    // The hop number is captured by value because it changes with the loop, the target by
    // reference because the test sets it later. It is atomic since the handler runs while the test
    // thread is blocked in send.
    server.on("GET", "/r" + std::to_string(i), [i, &until](const RecordedRequest&) {
      if (i == until) return Reply::text("landed " + std::to_string(i));
      return Reply::redirect(i % 2 ? 301 : 302, "/r" + std::to_string(i + 1));
    });
  }
  HttpClient client(quiet());

  until = 9;  // nine redirects, ten requests
  auto got = client.send(get(server.url() + "/r0"));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->body, "landed 9");
  EXPECT_EQ(server.requests().size(), 10u);

  // /r0 to /r9 are ten requests. The answer of /r9 points to /r10, which is not fetched, and the
  // whole send becomes an error.
  until = 10;  // the tenth response is a redirect
  got = client.send(get(server.url() + "/r0"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "stopped after 10 redirects");
  // The recording is not cleared between the two sends: ten requests from the first and ten from
  // the second.
  EXPECT_EQ(server.requests().size(), 20u);
}

TEST(HttpClient, ARedirectWithoutLocationIsTheResponse) {
  FakeServer server;
  // A 302 that names no target cannot be followed, so it comes back as an ordinary success with
  // its status, not as an error.
  server.on("GET", "/x", Reply::text("moved, but where?", 302));
  HttpClient client(quiet());
  auto got = client.send(get(server.url() + "/x"));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, OneDeadlineCoversStallsRedirectsAndTheBodyRead) {
  FakeServer server;
  Reply stall = Reply::text("late");
  stall.stallBefore = 10s;
  server.on("GET", "/stall", stall);
  Reply slowBody = Reply::text(std::string(1000, 's'));
  slowBody.stallMidBody = 10s;
  server.on("GET", "/slow-body", slowBody);
  // Each hop alone fits in the timeout; together they do not.
  for (int i = 0; i < 5; ++i) {
    // Every hop waits 150 ms, so the third answer would be due at 450 ms, past the limit of 400
    // ms. The /hop5 that the last reply points to is never reached and needs no reply.
    server.on("GET", "/hop" + std::to_string(i), [i](const RecordedRequest&) {
      Reply r = Reply::redirect(302, "/hop" + std::to_string(i + 1));
      r.stallBefore = 150ms;
      return r;
    });
  }
  for (const char* path : {"/stall", "/slow-body", "/hop0"}) {
    HttpClient client(quiet(400ms));
    const auto start = std::chrono::steady_clock::now();
    auto got = client.send(get(server.url() + path));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got) << path;
    // The time named is the whole deadline, not what its last hop had left.
    const std::string text = got.error().text();
    // Only the start is compared, since what follows describes how much had arrived and varies
    // between runs.
    EXPECT_TRUE(text.starts_with("Timeout was reached: Operation timed out after 400 milliseconds with ")) << text;
    // Well above the 400 ms limit to leave room for a slow machine, yet far below the 10 s stalls,
    // so waiting one out would fail.
    EXPECT_LT(took, 3s) << path;
  }
}

// The bound holds for the body as decoded: the bound itself passes, one
// byte more fails, and so does a small compressed body that decodes into
// much more.
TEST(HttpClient, TheDecodedBodyIsBounded) {
  FakeServer server;
  struct Case {
    const char* path;
    Reply reply;
    bool fits;
  };
  const Case cases[] = {
      {"/at", Reply::text(std::string(1000, 'a'), 200, "application/octet-stream"), true},
      {"/over", Reply::text(std::string(1001, 'a'), 200, "application/octet-stream"), false},
      {"/gzip-at", Reply::gzipped(std::string(1000, 'z')), true},
      {"/gzip-over", Reply::gzipped(std::string(1001, 'z')), false},
      {"/bomb", Reply::gzipBomb(64), false},
  };
  Options o = quiet();
  // The limit counts decoded bytes. A run of 1001 equal letters compresses to far less than 1000
  // bytes, so /gzip-over can only fail if the count is made after decompression.
  o.maxBody = 1000;
  // One client serves all cases, so a refused body must also leave it usable: /gzip-at has to
  // succeed right after /over failed.
  HttpClient client(o);
  for (const Case& c : cases) {
    server.on("GET", c.path, c.reply);
    auto got = client.send(get(server.url() + c.path));
    if (c.fits) {
      ASSERT_TRUE(got) << c.path << ": " << got.error().text();
      EXPECT_EQ(got->body.size(), 1000u);
    } else {
      ASSERT_FALSE(got) << c.path;
      EXPECT_EQ(got.error().text(), "response body larger than 1000 bytes");
    }
  }
}

// libcurl looks at the clock only between reads, and a read of a small
// compressed body may decode into gigabytes: the exchange still ends by
// its deadline.
TEST(HttpClient, DecompressionEndsByTheDeadline) {
  FakeServer server;
  // 1 GiB decoded from 1 MB sent: few enough reads for libcurl to decode
  // it all before it looks at the clock again.
  server.on("GET", "/bomb", Reply::gzipBomb(1024));
  Options o = quiet(300ms);
  // This takes the size limit out of play, so that only the deadline can end the exchange.
  o.maxBody = SIZE_MAX;
  HttpClient client(o);
  const auto start = std::chrono::steady_clock::now();
  auto got = client.send(get(server.url() + "/bomb"));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text().starts_with("Timeout was reached: Operation timed out after 300 milliseconds with "))
      << got.error().text();
  EXPECT_LT(took, 2s);
}

TEST(HttpClient, SelfSignedCertificatesAreRefusedUnlessTrusted) {
  if (!FakeServer::httpsAvailable()) GTEST_SKIP() << "the fake https server needs OpenSSL, absent from this build";
  FakeServer server(FakeServer::Scheme::https);
  server.on("GET", "/x", Reply::text("secret"));
  HttpClient strict(quiet());
  auto got = strict.send(get(server.url() + "/x"));
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().text().find("certificate"), std::string::npos) << got.error().text();
  // The refusal happens in the TLS handshake, before any HTTP request is written, so the server
  // has nothing to record.
  EXPECT_TRUE(server.requests().empty());

  Options trusting = quiet();
  // A self-signed certificate is its own issuer, so the certificate file itself can serve as the
  // list of accepted authorities.
  trusting.caInfo = FakeServer::certificateFile();
  HttpClient client(trusting);
  got = client.send(get(server.url() + "/x"));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->body, "secret");
}

TEST(HttpClient, ReusesItsConnection) {
  FakeServer server;
  server.on("GET", "/x", Reply::text("again"));
  HttpClient client(quiet());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.send(get(server.url() + "/x")));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The remote port is the client's end of the connection. A new connection would normally get
  // another one, so equal ports mean that the first connection was used again.
  EXPECT_EQ(reqs[0].remotePort, reqs[1].remotePort);
  EXPECT_EQ(reqs[1].remotePort, reqs[2].remotePort);
}

TEST(HttpClient, TransportFailuresCarryCurlsText) {
  int port;
  {
    // The server lives just long enough to obtain a port number. After the inner scope it is gone,
    // and connecting to that port is expected to be refused.
    FakeServer gone;
    port = gone.port();
  }
  HttpClient client(quiet());
  auto got = client.send(get("http://127.0.0.1:" + std::to_string(port) + "/x"));
  ASSERT_FALSE(got);
  // rfind with position 0 tests for a prefix: libcurl's general text comes first, then a colon and
  // the detail, which is left open.
  EXPECT_EQ(got.error().text().rfind("Couldn't connect to server: ", 0), 0u) << got.error().text();
}

TEST(ResolveURL, ParsesAndReplacesTheQuery) {
  struct Case {
    std::string url;
    std::optional<std::string> query;
    std::string want;  // "" when parsing must fail
  };
  const Case cases[] = {
      {"http://h/p?x=1", std::string("a=b+c"), "http://h/p?a=b+c"},
      {"http://h/p?x=1", std::nullopt, "http://h/p?x=1"},
      {"http://h/p?x=1", std::string(""), "http://h/p"},
      {"http://h/p?x=1#top", std::string("q=caf%C3%A9"), "http://h/p?q=caf%C3%A9#top"},
      {"http://h/p#a?b", std::string("q=1"), "http://h/p?q=1#a?b"},
      {"https://h:8443/api/rest-api/chats/a%2Fb", std::nullopt, "https://h:8443/api/rest-api/chats/a%2Fb"},
      {"https://h/rest-api/x/../y", std::nullopt, "https://h/rest-api/x/../y"},
      {"", std::nullopt, ""},
      {"/rest-api/x", std::nullopt, ""},
      {"127.0.0.1:8080/rest-api/x", std::nullopt, ""},
      {"api.parlora.invalid/rest-api/x", std::nullopt, ""},
      {"ftp://h/rest-api/x", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The function takes a pointer: null leaves the URL's own query alone, which is different from
    // passing an empty query, which removes it.
    auto got = resolveURL(c.url, c.query ? &*c.query : nullptr);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.url << " gave " << *got;
      EXPECT_EQ(got.error().text().rfind("parse \"" + c.url + "\": ", 0), 0u) << got.error().text();
    } else {
      ASSERT_TRUE(got) << c.url << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace parlora::client
