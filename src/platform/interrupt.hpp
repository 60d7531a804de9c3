// What happens when the user interrupts the program: Ctrl-C, and on POSIX
// also SIGTERM and SIGHUP; on Windows Ctrl-Break and closing the console.
#pragma once

#include <string>

namespace parlora::platform {

// Run when interrupted: on POSIX in the signal handler, on whichever thread
// took the signal; on Windows on the thread the system starts for the
// console's event, while the main thread goes on running until the process
// ends. So it may only write (writeFromInterrupt), read atomics and call
// removePendingFile, which neither allocate nor lock; what it reads must
// stay valid while the main thread goes on.
using InterruptAction = void (*)();

// While an OnInterrupt lives, an interruption first runs its action (the
// newest one first when several live), then ends the process as the
// interruption would have: by the signal on POSIX (status 130 for Ctrl-C in
// a shell), with status 130 on Windows. Signals the process was told to
// ignore stay ignored. Destroyed in the reverse order of construction.
class OnInterrupt {
 public:
  explicit OnInterrupt(InterruptAction action);
  ~OnInterrupt();
  OnInterrupt(const OnInterrupt&) = delete;
  OnInterrupt& operator=(const OnInterrupt&) = delete;

 private:
  int slot_;
};

// While an InterruptsHeld lives, an interruption waits: its actions run, and
// the process ends, once the last one is destroyed. For a step that must not
// be cut in two, such as a file made and then named as the pending file, or
// a folder made and then named in a notice: an interruption comes before
// both or after both. Only the main thread makes one; nested ones are fine.
// Keep the step short: Ctrl-C does nothing until it ends.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// The one file an interrupted process must not leave behind: the temporary
// file being written, before it is complete and moved into place. Names
// `path` as the pending file while it lives (one at a time). The name is
// copied when the PendingFile is made, in the form the system's call takes
// (on Windows widened, with the long-path prefix where it needs one), into
// a buffer of this layer: the caller's string may change or go afterwards,
// and the handler allocates nothing. Name only a file that exists and is
// the caller's own: make it and name it under one InterruptsHeld, so that
// no interruption falls between the two.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
};

// Removes the pending file, if there is one, and forgets it. Made for an
// interruption handler: no allocation, no lock, and the name it takes is
// never freed (the process ends right after), so that the main thread, which
// may be destroying the PendingFile meanwhile, frees nothing it reads.
void removePendingFile();

}  // namespace parlora::platform
