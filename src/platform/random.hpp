// Random bytes from the system, for names nobody can guess.
#pragma once

#include <cstddef>

namespace parlora::platform {

// Fills `dst` with `n` random bytes; false when the system has none to give
// (yet), and then `dst` is left as it was.
bool randomBytes(char* dst, size_t n);

}  // namespace parlora::platform
