#include "robustness/raw_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace parlora::robustness {
namespace {

enum class Wait { ready, timedOut, stopped };

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using PollFd = WSAPOLLFD;
constexpr short kReadable = POLLRDNORM;
constexpr short kWritable = POLLWRNORM;

SOCKET native(RawServer::Socket s) { return static_cast<SOCKET>(s); }

int pollSockets(PollFd* fds, unsigned long n, int timeoutMs) { return ::WSAPoll(fds, n, timeoutMs); }

void closeSocket(RawServer::Socket s) {
  if (s != -1) ::closesocket(native(s));
}

bool wouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

// Winsock wants starting once per process; it is never stopped.
void startSockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("raw server: WSAStartup failed");
}

RawServer::Socket newSocket(int type) {
  const SOCKET s = ::socket(AF_INET, type, 0);
  return s == INVALID_SOCKET ? -1 : static_cast<RawServer::Socket>(s);
}

// Sends never block, so that a peer that stops reading cannot hold the server.
void setNonBlocking(RawServer::Socket s) {
  u_long on = 1;
  ::ioctlsocket(native(s), FIONBIO, &on);
}

long sendSome(RawServer::Socket s, std::string_view bytes) {
  const int n = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
  return ::send(native(s), bytes.data(), n, 0);
}

long receiveSome(RawServer::Socket s, char* buf, size_t n) {
  return ::recv(native(s), buf, static_cast<int>(n), 0);
}
#else
using PollFd = pollfd;
constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;

int native(RawServer::Socket s) { return static_cast<int>(s); }

int pollSockets(PollFd* fds, unsigned long n, int timeoutMs) { return ::poll(fds, n, timeoutMs); }

void closeSocket(RawServer::Socket s) {
  if (s != -1) ::close(native(s));
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void startSockets() {}

RawServer::Socket newSocket(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }

void setNonBlocking(RawServer::Socket) {}

// MSG_DONTWAIT: never blocks, so a peer that stops reading cannot hold the
// server past its stop; MSG_NOSIGNAL: a peer gone is a failed send, not SIGPIPE.
long sendSome(RawServer::Socket s, std::string_view bytes) {
  return ::send(native(s), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

long receiveSome(RawServer::Socket s, char* buf, size_t n) {
  ssize_t got;
  do {
    got = ::read(native(s), buf, n);
  } while (got < 0 && errno == EINTR);
  return got;
}
#endif

// Waits until `fd` is ready for `events` (with `fd` -1: only the time),
// unless the wake socket becomes readable first; `timeoutMs` -1 is no limit.
// The test programs install no signal handlers, so nothing interrupts
// the poll; should it fail all the same, the wait ends as a stop does.
Wait waitFor(RawServer::Socket fd, short events, RawServer::Socket wakeFd, int timeoutMs) {
  PollFd fds[2] = {};
  fds[0].fd = native(wakeFd);
  fds[0].events = kReadable;
  fds[1].fd = native(fd);
  fds[1].events = events;
  const int got = pollSockets(fds, fd == -1 ? 1 : 2, timeoutMs);
  if (got < 0 || fds[0].revents != 0) return Wait::stopped;
  return got == 0 ? Wait::timedOut : Wait::ready;
}

// A TCP listener on 127.0.0.1 at a port the system chooses.
RawServer::Socket listenOnLoopback(int& port) {
  const RawServer::Socket s = newSocket(SOCK_STREAM);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (s == -1 || ::bind(native(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(native(s), 16) != 0 || ::getsockname(native(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closeSocket(s);
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  port = ntohs(addr.sin_port);
  return s;
}

}  // namespace

bool RawServer::Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (waitFor(fd_, kWritable, server_.wakeRead_, -1) != Wait::ready) return false;
    const long n = sendSome(fd_, bytes);
    if (n < 0 && wouldBlock()) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RawServer::Connection::stall(std::chrono::milliseconds d) const {
  const auto ms = static_cast<int>(std::min<long long>(d.count(), 1LL << 30));
  return waitFor(-1, 0, server_.wakeRead_, ms) == Wait::timedOut;
}

RawServer::RawServer(Script script, ReadRequest read) : script_(std::move(script)), read_(read) {
  startSockets();
#ifdef _WIN32
  // Winsock polls only sockets: the wake-up is a datagram to a UDP socket.
  wakeRead_ = newSocket(SOCK_DGRAM);
  wakeWrite_ = newSocket(SOCK_DGRAM);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (wakeRead_ == -1 || wakeWrite_ == -1 ||
      ::bind(native(wakeRead_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(native(wakeRead_), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::connect(native(wakeWrite_), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeSocket(wakeRead_);
    closeSocket(wakeWrite_);
    throw std::runtime_error("raw server: no wake-up socket");
  }
#else
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("raw server: pipe failed");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
#endif
  try {
    listen_ = listenOnLoopback(port_);
  } catch (...) {
    closeSocket(wakeRead_);
    closeSocket(wakeWrite_);
    throw;
  }
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
#ifdef _WIN32
  ::send(native(wakeWrite_), "s", 1, 0);
#else
  while (::write(native(wakeWrite_), "s", 1) < 0 && errno == EINTR) {
  }
#endif
  thread_.join();
  closeSocket(listen_);
  closeSocket(wakeRead_);
  closeSocket(wakeWrite_);
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool RawServer::readHead(Socket fd) const {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (waitFor(fd, kReadable, wakeRead_, -1) != Wait::ready) return false;
    const long n = receiveSome(fd, buf, sizeof buf);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void RawServer::serve() {
  while (waitFor(listen_, kReadable, wakeRead_, -1) == Wait::ready) {
#ifdef _WIN32
    const SOCKET accepted = ::accept(native(listen_), nullptr, nullptr);
    const Socket fd = accepted == INVALID_SOCKET ? -1 : static_cast<Socket>(accepted);
#else
    const Socket fd = ::accept4(native(listen_), nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (fd == -1) continue;
    setNonBlocking(fd);
    ++connections_;
    if (read_ == ReadRequest::no || readHead(fd)) {
      Connection c(fd, *this);
      script_(c);
    }
    closeSocket(fd);
  }
}

}  // namespace parlora::robustness
