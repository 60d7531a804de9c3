// The HTTP layer on libcurl: one easy handle per HttpClient, our own
// redirect loop, one deadline over the whole exchange, gzip with a bound on
// the decoded body, proxies from the given environment (client/proxy.hpp),
// TLS verified against the system store (or the one that SSL_CERT_FILE /
// SSL_CERT_DIR name).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/proxy.hpp"
#include "client/trace.hpp"
#include "support/error.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::client {

// The largest response body taken, counted after decompression: far above
// any real response, far below what a small compressed body can inflate to.
inline constexpr size_t kMaxBodyBytes = size_t{512} << 20;

struct Options {
  // One deadline over the whole exchange: name resolution, connecting,
  // redirects, body read and decompression. The exchange ends by it, also
  // when the system's resolver is still waiting for an answer.
  std::chrono::milliseconds timeout{30000};
  // A larger body is an error ("response body larger than 512 MiB"); tests
  // lower it.
  size_t maxBody = kMaxBodyBytes;
  // CA bundle for tests; empty: SSL_CERT_FILE, else the system store.
  std::string caInfo;
  // The only environment read: http_proxy/HTTP_PROXY, https_proxy/
  // HTTPS_PROXY, no_proxy/NO_PROXY (lower case wins; see proxyFor),
  // REQUEST_METHOD, SSL_CERT_FILE and SSL_CERT_DIR. The front end passes the
  // environment it was given.
  std::map<std::string, std::string> environment;
  // For tests: "host:port:address" entries that name resolution answers
  // from before asking the system (libcurl's CURLOPT_RESOLVE form).
  std::vector<std::string> resolve;
  // When set, every exchange is traced here line by line (client/trace.hpp):
  // for each request its method and URL, the proxy chosen and why, the
  // headers sent and the body's size and first KiB; for each response its
  // headers, body size and first KiB, the address, protocol and timings;
  // each redirect and whether Authorization went along. Authorization and
  // Proxy-Authorization values, the password of a URL or a proxy and the
  // credentials of Authorization appear nowhere, whatever line they are in.
  TraceSink trace;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;  // GET, POST, PATCH, DELETE
  std::string url;
  std::vector<Header> headers;
  const std::string* body = nullptr;  // null: no body, no Content-Length
  // What a trace shows for the body (a shorter form of it); null: the body.
  const std::string* shownBody = nullptr;
};

struct Response {
  int64_t status = 0;
  buffer::PaddedBuffer body;  // decompressed; padded for the JSON reader
};

// Parses `url`, which must be absolute (http or https, with a host), and,
// when `query` is given, makes it the URL's query in place of any query the
// text carried (an empty one removes it). Returns that text; escapes stay
// as written. Needs no network and no library set-up.
Result<std::string> resolveURL(std::string_view url, const std::string* query);

// Why a header value cannot be sent as is ("contains a line break or NUL
// character"), or an empty text when it can.
std::string_view headerValueFault(std::string_view value);

// Whether a redirect from `from` to `to` keeps the Authorization header:
// only when scheme, host and port all stay the same, or for the upgrade of
// http on its default port to https on its default port of the same host.
// Another port of the same host may be another service, and a subdomain
// another party.
bool keepsAuthorization(const Target& from, const Target& to);

class HttpClient {
 public:
  // Sets up libcurl the first time an HttpClient is made in the process.
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Performs the request, following redirects, within one deadline; the
  // connection stays open for the next request. Transport failures, a
  // tenth redirect, a body over the bound, a proxy URL that does not parse
  // and header values holding CR, LF or NUL are errors; their texts never
  // hold a password. A timeout names the whole deadline.
  // Authorization goes along a redirect only as keepsAuthorization says,
  // from each hop to the next; once dropped it stays dropped.
  Result<Response> send(const Request& request);

  // Whether exchanges are traced (Options::trace is set).
  bool tracing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace parlora::client
