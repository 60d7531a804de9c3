#include "robustness/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace parlora::robustness {
namespace {

// Waits until `fd` is ready for `events` or the wake pipe is readable, at
// most `timeoutMs` (-1: no limit). True only when `fd` is ready.
bool waitFor(int fd, short events, int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  const int n = fd < 0 ? 1 : 2;
  pollfd* first = fd < 0 ? &fds[1] : &fds[0];
  int got;
  do {
    got = ::poll(first, static_cast<nfds_t>(n), timeoutMs);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  if (fds[1].revents != 0) return false;
  return fd >= 0 && fds[0].revents != 0;
}

}  // namespace

bool RawServer::Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!waitFor(fd_, POLLOUT, server_.wakeFds_[0], -1)) return false;
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawServer::Connection::stall(std::chrono::milliseconds d) const {
  pollfd wake{server_.wakeFds_[0], POLLIN, 0};
  const auto ms = static_cast<int>(std::min<long long>(d.count(), 1LL << 30));
  int got;
  do {
    got = ::poll(&wake, 1, ms);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

RawServer::RawServer(Script script, ReadRequest read) : script_(std::move(script)), read_(read) {
  if (::pipe(wakeFds_) != 0) throw std::runtime_error("raw server: pipe failed");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  const char stop = 's';
  (void)!::write(wakeFds_[1], &stop, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool RawServer::readHead(int fd) const {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!waitFor(fd, POLLIN, wakeFds_[0], -1)) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void RawServer::serve() {
  while (waitFor(listenFd_, POLLIN, wakeFds_[0], -1)) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    if (read_ == ReadRequest::no || readHead(fd)) {
      Connection c(fd, *this);
      script_(c);
    }
    ::close(fd);
  }
}

}  // namespace parlora::robustness
