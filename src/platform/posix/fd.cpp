/*
 * Wraps the descriptor calls so that an interrupted open, read or write is repeated and other
 * failures come back as a Status or Result. openFile hands ownership out in a UniqueFd; the read
 * and write functions only borrow the number.
 */
#include "platform/posix/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_loop.hpp"
#include "platform/system_error.hpp"

namespace parlora::posix {

using platform::systemError;

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// The member is emptied before close(2) runs, so that after a failure the destructor does not
// close the same number again.
Status UniqueFd::close() {
  if (fd_ < 0) return {};
  // close(2) is not retried: on Linux the descriptor is gone even when it
  // reports EINTR.
  if (::close(std::exchange(fd_, -1)) != 0) return fail(systemError(errno));
  return {};
}

Result<UniqueFd> openFile(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(systemError(errno));
  return UniqueFd(fd);
}

Result<size_t> readSome(int fd, char* dst, size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, dst, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(systemError(errno));
  return static_cast<size_t>(got);
}

Status readAll(int fd, std::string& out) {
  return platform::detail::appendAll(out, [fd](char* dst, size_t n) { return readSome(fd, dst, n); });
}

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError(errno));
    }
    // write(2) may take only a part: 4 of 10 bytes leave 6 for the next round.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is `fd`: the ones below it are open by now.
    PARLORA_TRY_ASSIGN(UniqueFd opened, openFile("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
    // On any other number the destructor of `opened` closes it again; on a match, release leaves
    // it open for the process.
    if (opened.get() != fd) return fail(systemError(EBADF));
    opened.release();
  }
  return {};
}

}  // namespace parlora::posix
