// The one place where a failure of the operating system becomes an Error:
// every call of the platform layer that fails reports it through here, so
// that callers never see errno, a Windows error code or a text of their own
// making. Windows' codes are first mapped to the nearest errno value (the
// table in windows/wide.cpp), so that messages and checks read the same on
// every system.
#pragma once

#include "support/error.hpp"

namespace parlora::platform {

// The failure `errnoValue` (ENOENT, EEXIST, ...): the system's wording of it
// ("No such file or directory") as the text, the value as the system code.
Error systemError(int errnoValue);
// The same for a portable code, for a failure found without asking the
// system (a file where a folder must be: std::errc::not_a_directory).
Error systemError(std::errc code);

}  // namespace parlora::platform
