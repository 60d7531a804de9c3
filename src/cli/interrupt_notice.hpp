// What an interrupted command leaves: while an InterruptNotice lives,
// SIGINT, SIGTERM and SIGHUP remove the file being written
// (posix::removePendingFile), print the notice on standard error, then end
// the process as they would have (status 130 for Ctrl-C in a shell).
#pragma once

#include <signal.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

  // Every notice set stays until the end, since a handler may be reading
  // an earlier one.
  std::vector<std::unique_ptr<const std::string>> notices_;
  bool installed_[std::size(kSignals)] = {};
  struct sigaction previous_[std::size(kSignals)] = {};
};

}  // namespace parlora::cli
