#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/interrupt.hpp"
#include "platform/interrupt_actions.hpp"

namespace parlora::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The actions before the first OnInterrupt, by signal number.
struct sigaction gOuter[NSIG] = {};
bool gInstalled[NSIG] = {};

void onSignal(int sig) {
  detail::runInterruptActions();
  // The signal is blocked until this handler returns; then the action it
  // had before takes it (the default one ends the process).
  ::sigaction(sig, &gOuter[sig], nullptr);
  ::raise(sig);
}

// The signal mask before the outermost InterruptsHeld.
sigset_t gMaskBeforeHold;

// The pending file's name, copied by the PendingFile and owned by whoever
// takes it out of here: the PendingFile's destructor, which frees it, or
// removePendingFile in a signal handler, which never frees (the process
// ends right after). Lock-free, so that a signal handler may take it.
std::atomic<char*> gPending{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free);

}  // namespace

namespace detail {

void installInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  ::sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) {
    // A signal the process was told to ignore stays ignored.
    struct sigaction current = {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    gInstalled[sig] = ::sigaction(sig, &action, &gOuter[sig]) == 0;
  }
}

void restoreInterruptHandlers() {
  for (const int sig : kSignals) {
    if (gInstalled[sig]) ::sigaction(sig, &gOuter[sig], nullptr);
    gInstalled[sig] = false;
  }
}

void holdInterrupts() {
  sigset_t held;
  ::sigemptyset(&held);
  for (const int sig : kSignals) ::sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &gMaskBeforeHold);
}

void releaseInterrupts() { ::pthread_sigmask(SIG_SETMASK, &gMaskBeforeHold, nullptr); }

void pauseBriefly() {
  const timespec moment{0, 1000000};  // 1 ms
  ::nanosleep(&moment, nullptr);
}

}  // namespace detail

PendingFile::PendingFile(const std::string& path) {
  auto* name = new char[path.size() + 1];
  std::copy_n(path.c_str(), path.size() + 1, name);
  delete[] gPending.exchange(name);
}

PendingFile::~PendingFile() { delete[] gPending.exchange(nullptr); }

void removePendingFile() {
  if (const char* name = gPending.exchange(nullptr)) ::unlink(name);
}

}  // namespace parlora::platform
