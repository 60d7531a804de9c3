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

// A path for the wide file API. One that is 248 characters or longer once
// made absolute (MAX_PATH less the 12 that CreateDirectoryW keeps for an 8.3
// name) is given as the absolute path, normalised (GetFullPathNameW: '\'
// only, "." and ".." resolved, as Win32 would have read the path), behind
// "\\?\" ("C:\x..." becomes "\\?\C:\x...", "\\host\share\x..." becomes
// "\\?\UNC\host\share\x..."), which lifts the 260-character limit and with
// it all of Win32's normalisation. Shorter paths, device paths ("\\.\...")
// and paths already so prefixed go as they are.
std::wstring widenPath(std::string_view path);

// The errno value nearest to a GetLastError() code: the one table.
int errnoOf(unsigned long code);
// The error of the call that failed last on this thread (GetLastError()),
// as platform::systemError words it.
Error lastError();

}  // namespace parlora::platform::windows
