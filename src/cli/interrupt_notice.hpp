// What an interrupted command leaves: while an InterruptNotice lives, an
// interruption (Ctrl-C; SIGTERM and SIGHUP on POSIX) removes the file being
// written (platform::removePendingFile), prints the notice on standard
// error, then ends the process as it would have (status 130 for Ctrl-C).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/interrupt.hpp"

namespace parlora::cli {

class InterruptNotice {
 public:
  // Prints on the file descriptor `fd`; `notice` is one line, with its break.
  InterruptNotice(int fd, std::string notice);
  ~InterruptNotice();
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;

  // Replaces the notice (from the program, not from a signal handler).
  void set(std::string notice);

 private:
  // Every notice set stays until the end, since a handler may be reading
  // an earlier one.
  std::vector<std::unique_ptr<const std::string>> notices_;
  std::optional<platform::OnInterrupt> onInterrupt_;
};

}  // namespace parlora::cli
