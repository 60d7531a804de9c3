// The HTTP layer on libcurl: one easy handle per HttpClient, our own
// redirect loop, one deadline over the whole exchange, gzip, proxies from the
// given environment, TLS verified against the system store (or the one that
// SSL_CERT_FILE / SSL_CERT_DIR name).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::http {

struct Options {
  // One deadline over the whole exchange: connecting, redirects, body read.
  std::chrono::milliseconds timeout{30000};
  // CA bundle for tests; empty: SSL_CERT_FILE, else the system store.
  std::string caInfo;
  // The only environment read: http_proxy/HTTP_PROXY, https_proxy/
  // HTTPS_PROXY, no_proxy/NO_PROXY (lower case wins), SSL_CERT_FILE and
  // SSL_CERT_DIR. The front end passes the environment it was given.
  std::map<std::string, std::string> environment;
  // For tests: "host:port:address" entries that name resolution answers
  // from before asking the system (libcurl's CURLOPT_RESOLVE form).
  std::vector<std::string> resolve;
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
};

struct Response {
  int64_t status = 0;
  memory::PaddedBuffer body;  // decompressed; padded for the JSON reader
};

// Parses `url`, which must be absolute (http or https, with a host), and,
// when `query` is given, makes it the URL's query in place of any query the
// text carried (an empty one removes it). Returns that text; escapes stay
// as written. Needs no network and no library set-up.
Result<std::string> resolveURL(std::string_view url, const std::string* query);

// Why a header value cannot be sent as is ("contains a line break or NUL
// character"), or an empty text when it can.
std::string_view headerValueFault(std::string_view value);

// Whether the no_proxy list `list` exempts a request to `host` (lower case,
// IPv6 literals in brackets) on `port` from the proxy. Entries are separated
// by commas, blanks around them ignored, letter case too: `*` exempts every
// host; a name (a leading dot changes nothing) exempts itself and its
// subdomains; an IPv4 or IPv6 address (IPv6 optionally in brackets) or a
// CIDR range exempts address hosts inside it; `:port` after a name, an IPv4
// address or a bracketed IPv6 address limits the entry to that port.
bool noProxyMatches(std::string_view list, std::string_view host, int port);

// `url` with the password of its user info replaced by "xxxxx"; a URL
// without a scheme is read as starting with its authority.
std::string redactURL(std::string_view url);
// `text` with the password of every "scheme://user:password@" in it
// replaced by "xxxxx".
std::string redactURLs(std::string_view text);

// Whether a redirect to `destHost` keeps the Authorization header of a
// request first sent to `initialHost`: the same host or a subdomain of it.
bool keepsAuthorization(std::string_view destHost, std::string_view initialHost);

class HttpClient {
 public:
  // Sets up libcurl the first time an HttpClient is made in the process.
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Performs the request, following redirects, within one deadline; the
  // connection stays open for the next request. Transport failures, a
  // tenth redirect, a proxy URL that does not parse and header values
  // holding CR, LF or NUL are errors; their texts never hold a password.
  // Authorization goes along a redirect only to the same host or a
  // subdomain, never from https to http; once dropped it stays dropped.
  Result<Response> send(const Request& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace parlora::http
