// File descriptors: an owner that closes, and the read/write loops that every
// caller of read(2) and write(2) needs (short counts, EINTR). Failures come
// back as the system's errors (platform/system_error.hpp), as everywhere in
// the platform layer.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "support/error.hpp"

namespace parlora::posix {

// Owns one file descriptor (or none, -1) and closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1);
  // Closes now and reports close(2)'s outcome (a write-back error of a file
  // shows only here). Closing an empty UniqueFd does nothing.
  Status close();

 private:
  int fd_ = -1;
};

// open(2), retried when interrupted.
Result<UniqueFd> openFile(const char* path, int flags, mode_t mode = 0);

// read(2), retried when interrupted: the byte count, 0 at the end.
Result<size_t> readSome(int fd, char* dst, size_t n);

// Appends everything up to the end of the file to `out`.
Status readAll(int fd, std::string& out);

// Writes all of `data`, looping over short writes and interruptions.
Status writeAll(int fd, std::string_view data);

// Makes sure descriptors 0, 1 and 2 are open, so that no file or socket the
// process opens later takes one of their numbers and receives what was
// meant for standard output. A closed one is opened on /dev/null the wrong
// way round (0 for writing, 1 and 2 for reading), so that using it fails
// as it would have. Fails when /dev/null cannot be opened.
Status openStandardDescriptors();

}  // namespace parlora::posix
