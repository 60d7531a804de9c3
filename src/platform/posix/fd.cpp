#include "platform/posix/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace parlora::posix {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // close(2) is not retried: on Linux the descriptor is gone even when it
  // reports EINTR.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

UniqueFd openFile(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

ssize_t readSome(int fd, char* dst, size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, dst, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

namespace {

template <class Text>
int appendAll(int fd, Text& out) {
  char buf[65536];
  for (;;) {
    const ssize_t got = readSome(fd, buf, sizeof buf);
    if (got < 0) return errno;
    if (got == 0) return 0;
    out.append(std::string_view(buf, static_cast<size_t>(got)));
  }
}

}  // namespace

int readAll(int fd, std::string& out) { return appendAll(fd, out); }
int readAll(int fd, memory::PaddedBuffer& out) { return appendAll(fd, out); }

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is `fd`: the ones below it are open by now.
    UniqueFd opened = openFile("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened.get() != fd) return false;
    opened.release();
  }
  return true;
}

}  // namespace parlora::posix
