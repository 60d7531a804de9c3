#include "cli/interrupt_notice.hpp"

#include <unistd.h>

#include <atomic>

#include "support/pending_file.hpp"

namespace parlora::cli {
namespace {

std::atomic<const std::string*> gNotice{nullptr};
std::atomic<int> gFd{-1};

void noticeThenEnd(int sig) {
  posix::removePendingFile();
  const std::string* notice = gNotice.load();
  const int fd = gFd.load();
  if (notice != nullptr && fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, notice->data(), notice->size());
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

InterruptNotice::InterruptNotice(int fd, std::string notice) {
  set(std::move(notice));
  gFd.store(fd);
  struct sigaction action = {};
  action.sa_handler = noticeThenEnd;
  ::sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    // A signal the process was told to ignore stays ignored.
    struct sigaction current = {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
  }
}

InterruptNotice::~InterruptNotice() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  gNotice.store(nullptr);
  gFd.store(-1);
}

void InterruptNotice::set(std::string notice) {
  notices_.push_back(std::make_unique<const std::string>(std::move(notice)));
  gNotice.store(notices_.back().get());
}

}  // namespace parlora::cli
