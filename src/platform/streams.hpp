// Standard input, output and error, and the terminal behind them. A stream
// is named by its C file descriptor (0, 1, 2, or another one that tests
// open); the bytes written are the same on every system.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/error.hpp"

namespace parlora::platform {

// Makes the standard streams ready before anything else opens a file. POSIX:
// a closed descriptor 0, 1 or 2 is opened on /dev/null the wrong way round
// (0 for writing, 1 and 2 for reading), so that no file or socket opened
// later takes its number and receives what was meant for standard output,
// and using it fails as it would have. Windows: binary mode, so that no CR
// is ever added before a LF.
Status prepareStandardStreams();

// Writes all of `text` to `fd`, or gives back the system's error. On a
// Windows console the UTF-8 text is shown as UTF-16 (so non-ASCII letters
// look right); to a pipe or a file the bytes go unchanged.
Status writeAll(int fd, std::string_view text);

// Writes from an interruption handler (a signal handler on POSIX, the
// console's handler thread on Windows, converting for a console through a
// buffer on the stack): no allocation, no locks, errors ignored.
void writeFromInterrupt(int fd, const char* data, size_t size);

// Whether `fd` can show a status line that redraws itself with escape
// sequences: a terminal whose `term` (the TERM variable) is set and not
// "dumb" (POSIX), or a console that takes virtual-terminal sequences once
// asked to (Windows, where TERM is usually unset; "dumb" still refuses).
bool canShowStatusLine(int fd, std::string_view term);

// The width of the terminal at `fd` in columns, 0 when it does not tell.
int terminalWidth(int fd);

}  // namespace parlora::platform
