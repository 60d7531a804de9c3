#include "server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace parlora::sandbox {

namespace {

constexpr size_t kMaxBody = 64u << 20;  // large enough for a few images as base64

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
};

HttpServer::HttpServer(Service& service, bool logRequests) : impl_(std::make_unique<Impl>()) {
  auto handler = [&service, logRequests](const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.method = req.method;
    parseTarget(req.target, r);
    r.authorization = req.get_header_value("Authorization");
    r.body = req.body;
    Response out = service.handle(r);
    res.status = out.status;
    res.set_content(out.body, "application/json");
    if (logRequests) {
      std::string path = req.target.substr(0, req.target.find('?'));
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), path.c_str(), out.status);
    }
  };
  impl_->server.Get(".*", handler).Post(".*", handler).Patch(".*", handler).Delete(".*", handler).Put(".*", handler);
  impl_->server.set_payload_max_length(kMaxBody);
  impl_->server.set_keep_alive_max_count(1000);
  impl_->server.set_tcp_nodelay(true);  // no delayed-ACK stall between header and body writes
  // SO_REUSEADDR only: restarting at once on the same port works, but a port
  // that another socket listens on is refused (cpp-httplib's default,
  // SO_REUSEPORT, would let a second sandbox listen beside the first).
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::bind(const std::string& host, int port) {
  errno = 0;
  if (port == 0) {
    if (const int bound = impl_->server.bind_to_any_port(host); bound > 0) return bound;
  } else if (impl_->server.bind_to_port(host, port)) {
    return port;
  }
  // errno is still the one of the failed bind(2) or listen(2).
  const int cause = errno;
  std::string where = "cannot listen on " + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  if (port != 0) where += ":" + std::to_string(port);
  if (cause == EADDRINUSE) return fail(where + ": address already in use");
  return fail(cause != 0 ? where + ": " + std::strerror(cause) : where);
}

bool HttpServer::run() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.stop(); }

std::string baseURL(const std::string& host, int port) {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + h + ":" + std::to_string(port);
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace parlora::sandbox
