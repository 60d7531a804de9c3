// The HTTP layer on libcurl: one easy handle per HttpClient, our own
// redirect loop, one deadline over the whole exchange, gzip, proxies from the
// environment, TLS verified against the system store.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace parlora::http {

struct Options {
  std::chrono::milliseconds timeout{30000};
  std::string caInfo;  // extra CA bundle (tests); empty: the system store
  // Environment used for proxy variables; empty map: the process environment.
  std::map<std::string, std::string> environment;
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
  std::string body;  // decompressed
};

class HttpClient {
 public:
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Performs the request, following redirects, within one deadline.
  Result<Response> send(const Request& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace parlora::http
