// The loop that reads to the end, shared by files (files.cpp) and bare
// descriptors (posix/fd.cpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "support/error.hpp"

namespace parlora::platform::detail {

// Appends to `out` what `readSome(buffer, size)` gives (a Result<size_t>, 0
// at the end) until the end, or passes on its failure.
template <class Text, class ReadSome>
Status appendAll(Text& out, ReadSome readSome) {
  char buf[65536];
  for (;;) {
    PARLORA_TRY_ASSIGN(const size_t got, readSome(buf, sizeof buf));
    if (got == 0) return {};
    out.append(std::string_view(buf, got));
  }
}

}  // namespace parlora::platform::detail
