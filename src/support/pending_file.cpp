#include "support/pending_file.hpp"

#include <unistd.h>

#include <atomic>

namespace parlora::posix {
namespace {

// Lock-free, so that a signal handler may take it.
std::atomic<const char*> gPending{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

PendingFile::PendingFile(const std::string& path) { gPending.store(path.c_str()); }

PendingFile::~PendingFile() { gPending.store(nullptr); }

void removePendingFile() {
  if (const char* path = gPending.exchange(nullptr)) ::unlink(path);
}

}  // namespace parlora::posix
