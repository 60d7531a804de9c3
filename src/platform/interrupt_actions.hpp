// The actions of the live OnInterrupt objects, shared by the system's own
// handler (posix/interrupt.cpp, windows/interrupt.cpp).
#pragma once

#include "platform/interrupt.hpp"

namespace parlora::platform::detail {

// Runs the live actions, the newest first, once no InterruptsHeld lives
// (it waits for that on a thread of its own, as an interruption on another
// thread than the main one does).
void runInterruptActions();

// Set up and taken down by the system's part as the first OnInterrupt comes
// and the last one goes.
void installInterruptHandlers();
void restoreInterruptHandlers();

// Hold interruptions back on this thread, and let them come again (POSIX:
// the signals blocked, then unblocked; a signal that came meanwhile is
// taken at once). Called as the first InterruptsHeld comes and the last
// one goes.
void holdInterrupts();
void releaseInterrupts();

// Sleeps a moment; safe in an interruption handler.
void pauseBriefly();

}  // namespace parlora::platform::detail
