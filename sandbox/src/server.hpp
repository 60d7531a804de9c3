// The HTTP transport of the sandbox: cpp-httplib on one address, every
// request handed to the Service with its raw target, Authorization header and
// body, every answer sent as application/json.
#pragma once

#include <memory>
#include <string>

#include "service.hpp"
#include "support/error.hpp"

namespace parlora::sandbox {

class HttpServer {
 public:
  // With `logRequests`, one line per request goes to standard error (method,
  // path, status; never the token).
  HttpServer(Service& service, bool logRequests);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `host`:`port` (0: a free port); returns the port.
  Result<int> bind(const std::string& host, int port);
  // Serves until stop(); false when serving failed.
  bool run();
  // Makes run() return; callable from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "http://127.0.0.1:8080" ("[::1]" for IPv6 hosts).
std::string baseURL(const std::string& host, int port);
// Whether `host` is a loopback name or address.
bool isLoopback(const std::string& host);

}  // namespace parlora::sandbox
