// A recording fake HTTP(S) server for tests, on 127.0.0.1 with a port chosen
// by the system. It records every request exactly as received and answers
// with scripted replies.
//
//   testkit::FakeServer server;
//   server.on("GET", "/rest-api/chats", testkit::Reply::data(R"([{"id":"c1"}])"));
//   ... run the code under test with base URL server.url() ...
//   ASSERT_EQ(server.requests().size(), 1u);
//   EXPECT_EQ(server.requests()[0].query, "pagesize=20");
//
// Routes match the method and the raw path (before '?', percent-escapes as
// sent). A request that matches no route gets the fallback reply when one
// was set. Without one it is a request nobody programmed: it gets a 404
// with a text body naming it and fails the test that made it, reported on
// the test's thread at its next requests() or last(), or when the server is
// destroyed. Every request is recorded all the same.
// Replies with content type "application/json" (or text/*) are gzipped by the
// server when the client asks for gzip; Reply::gzipped sends a body that is
// already compressed, under another content type.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlora::testkit {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // raw path, before '?', escapes kept
  std::string query;   // raw query after '?', escapes kept; "" when none
  std::string target;  // raw request target: path, then '?' and query if any
  Headers headers;     // every header line received (names as sent)
  std::string body;    // the request body ("" when none was sent)
  int remotePort = 0;  // the client's port: equal ports mean a reused connection

  // Value of the first header named `name` (any case), "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // Number of header lines named `name` (any case).
  size_t headerCount(std::string_view name) const;
};

// A scripted answer.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;                            // extra response headers
  std::chrono::milliseconds stallBefore{0};   // wait this long before answering
  std::chrono::milliseconds stallMidBody{0};  // send half the body, then wait

  // A JSON body as given.
  static Reply json(std::string body, int status = 200);
  // The service's success envelope: {"success":true,"data":<dataJson>}.
  static Reply data(std::string dataJson);
  // Any body under any content type (text/* is gzipped by the server too).
  static Reply text(std::string body, int status = 200, std::string contentType = "text/plain");
  // A redirect: `status` (301, 302, 303, 307, 308) with a Location header.
  static Reply redirect(int status, std::string location);
  // `plain` gzip-compressed, sent with Content-Encoding: gzip under the
  // content type "application/json; charset=utf-8".
  static Reply gzipped(std::string plain, int status = 200);
  // Bytes claimed to be gzip that are not (Content-Encoding: gzip).
  static Reply brokenGzip(int status = 200);
  // `mebibytes` (at least 1) MiB of zero bytes, deflated about a thousand to one and sent
  // with Content-Encoding: gzip: a small response that decodes into a large
  // body. Made in milliseconds, whatever the size.
  static Reply gzipBomb(size_t mebibytes);
};

// A valid gzip stream holding `plain` (stored, uncompressed blocks).
std::string gzip(std::string_view plain);

class FakeServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Starts listening at once; https uses a self-signed certificate for
  // 127.0.0.1 and localhost made with the openssl command.
  explicit FakeServer(Scheme scheme = Scheme::http);
  // Stops the server; replies still stalling are cut short.
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // "http://127.0.0.1:PORT" (or https); `host` may be "localhost" to reach
  // the same server under another host name.
  std::string url(std::string_view host = "127.0.0.1") const;
  int port() const;

  // Answers `method` `path` with `reply` (replacing an earlier route).
  void on(std::string method, std::string path, Reply reply);
  // Answers `method` `path` with whatever `handler` returns for the request.
  void on(std::string method, std::string path, Handler handler);
  // The reply for requests that match no route; a test that sends such
  // requests on purpose sets one, and they no longer fail it.
  void fallback(Reply reply);

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  // The last request received; fails the test when there is none.
  RecordedRequest last() const;

  // PEM file of the certificate that the https variant serves (for a
  // client's CA option).
  static std::string certificateFile();
  // Whether this build has the https variant: cpp-httplib serves TLS
  // through OpenSSL, which the Windows build lacks (tests of TLS skip there;
  // the end-to-end tests cover TLS under Wine against nginx).
  static bool httpsAvailable();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace parlora::testkit
