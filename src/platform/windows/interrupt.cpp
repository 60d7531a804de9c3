#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>

#include "platform/interrupt_actions.hpp"
#include "platform/windows/wide.hpp"

namespace parlora::platform {
namespace {

// The status of an interrupted run, as a POSIX shell reports Ctrl-C.
constexpr UINT kInterruptedStatus = 130;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      detail::runInterruptActions();
      // At once: the main thread may be in the middle of anything.
      TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
      return TRUE;
    default:
      return FALSE;
  }
}

std::atomic<const char*> gPending{nullptr};

}  // namespace

namespace detail {

void installInterruptHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void restoreInterruptHandlers() { SetConsoleCtrlHandler(onConsoleEvent, FALSE); }

// The console's events come on a thread of their own, which waits in
// runInterruptActions while interruptions are held: nothing to block here.
void holdInterrupts() {}
void releaseInterrupts() {}

void pauseBriefly() { Sleep(1); }

}  // namespace detail

PendingFile::PendingFile(const std::string& path) { gPending.store(path.c_str()); }

PendingFile::~PendingFile() { gPending.store(nullptr); }

void removePendingFile() {
  if (const char* path = gPending.exchange(nullptr)) DeleteFileW(windows::widen(path).c_str());
}

}  // namespace parlora::platform
