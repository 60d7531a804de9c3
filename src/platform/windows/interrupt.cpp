#include "platform/interrupt.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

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

// The pending file's name, made for the wide API by the PendingFile and
// owned by whoever takes it out of here: the PendingFile's destructor,
// which frees it, or removePendingFile on the handler's thread, which
// never frees (the process ends right after), so that neither can free
// what the other is reading.
std::atomic<wchar_t*> gPending{nullptr};
static_assert(std::atomic<wchar_t*>::is_always_lock_free);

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

PendingFile::PendingFile(const std::string& path) {
  // Widened here, on the caller's thread: the handler allocates nothing.
  const std::wstring wide = windows::widenPath(path);
  auto* name = new wchar_t[wide.size() + 1];
  std::copy_n(wide.c_str(), wide.size() + 1, name);
  delete[] gPending.exchange(name);
}

PendingFile::~PendingFile() { delete[] gPending.exchange(nullptr); }

void removePendingFile() {
  if (const wchar_t* name = gPending.exchange(nullptr)) DeleteFileW(name);
}

}  // namespace parlora::platform
