// Random bytes from the system, for names nobody can guess.
#pragma once

#include <cstddef>

#include "support/error.hpp"

namespace parlora::platform {

// Fills `dst` with `n` random bytes; fails when the system has none to give
// (yet), and then what `dst` holds is not to be used.
Status randomBytes(char* dst, size_t n);

}  // namespace parlora::platform
