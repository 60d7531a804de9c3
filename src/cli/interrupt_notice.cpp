/*
 * Hands the current notice and its descriptor to an interrupt callback through process-wide
 * atomics, because the callback takes no arguments; two living objects would share them.
 */
#include "cli/interrupt_notice.hpp"

#include <atomic>

#include "platform/streams.hpp"

namespace parlora::cli {
namespace {

std::atomic<const std::string*> gNotice{nullptr};
std::atomic<int> gFd{-1};

void removeFileAndNotify() {
  platform::removePendingFile();
  const std::string* notice = gNotice.load();
  const int fd = gFd.load();
  if (notice != nullptr && fd >= 0) platform::writeFromInterrupt(fd, notice->data(), notice->size());
}

}  // namespace

InterruptNotice::InterruptNotice(int fd, std::string notice) {
  set(std::move(notice));
  gFd.store(fd);
  // Registered last, so the callback finds the notice and descriptor already stored.
  onInterrupt_.emplace(removeFileAndNotify);
}

InterruptNotice::~InterruptNotice() {
  // Destroyed first, before the pointer is cleared and notices_ is freed.
  onInterrupt_.reset();
  gNotice.store(nullptr);
  gFd.store(-1);
}

void InterruptNotice::set(std::string notice) {
  notices_.push_back(std::make_unique<const std::string>(std::move(notice)));
  gNotice.store(notices_.back().get());
}

}  // namespace parlora::cli
