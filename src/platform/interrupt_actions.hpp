// The actions of the live OnInterrupt objects, shared by the system's own
// handler (posix/interrupt.cpp, windows/interrupt.cpp).
#pragma once

#include "platform/interrupt.hpp"

namespace parlora::platform::detail {

// Runs the live actions, the newest first.
void runInterruptActions();

// Set up and taken down by the system's part as the first OnInterrupt comes
// and the last one goes.
void installInterruptHandlers();
void restoreInterruptHandlers();

}  // namespace parlora::platform::detail
