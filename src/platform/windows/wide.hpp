// UTF-8 inside, UTF-16 at the Windows API, and Windows' error codes as errno
// values.
#pragma once

#include <string>
#include <string_view>

#include "support/error.hpp"

namespace parlora::platform::windows {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

// The errno value nearest to a GetLastError() code: the one table.
int errnoOf(unsigned long code);
// The error of the call that failed last on this thread (GetLastError()),
// as platform::systemError words it.
Error lastError();

}  // namespace parlora::platform::windows
