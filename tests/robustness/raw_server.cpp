#include "robustness/raw_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace parlora::robustness {
namespace {

enum class Wait { ready, timedOut, stopped };

// Waits until `fd` is ready for `events` (with `fd` -1: only the time),
// unless the wake pipe becomes readable first; `timeoutMs` -1 is no limit.
// The test programs install no signal handlers, so nothing interrupts
// poll(2); should it fail all the same, the wait ends as a stop does.
Wait waitFor(int fd, short events, int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, events, 0}};
  const int got = ::poll(fds, 2, timeoutMs);
  if (got < 0 || fds[0].revents != 0) return Wait::stopped;
  return got == 0 ? Wait::timedOut : Wait::ready;
}

}  // namespace

bool RawServer::Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (waitFor(fd_, POLLOUT, server_.wakeRead_.get(), -1) != Wait::ready) return false;
    // Never blocks, so a peer that stops reading cannot hold the server
    // past its stop; MSG_NOSIGNAL: a peer gone is a failed send, not SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawServer::Connection::stall(std::chrono::milliseconds d) const {
  const auto ms = static_cast<int>(std::min<long long>(d.count(), 1LL << 30));
  return waitFor(-1, 0, server_.wakeRead_.get(), ms) == Wait::timedOut;
}

RawServer::RawServer(Script script, ReadRequest read) : script_(std::move(script)), read_(read) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("raw server: pipe failed");
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (!listen_ || ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_.get(), 16) != 0 ||
      ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  posix::writeAll(wakeWrite_.get(), "s");
  thread_.join();
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool RawServer::readHead(int fd) const {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (waitFor(fd, POLLIN, wakeRead_.get(), -1) != Wait::ready) return false;
    const ssize_t n = posix::readSome(fd, buf, sizeof buf);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void RawServer::serve() {
  while (waitFor(listen_.get(), POLLIN, wakeRead_.get(), -1) == Wait::ready) {
    const posix::UniqueFd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) continue;
    ++connections_;
    if (read_ == ReadRequest::no || readHead(fd.get())) {
      Connection c(fd.get(), *this);
      script_(c);
    }
  }
}

}  // namespace parlora::robustness
