// SanitizeName: the result is one safe path component, within the length
// limit, whatever the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dump/fsutil.hpp"

// Runs the input through SanitizeName once and aborts when the name breaks a rule, which is how
// the fuzzer learns of a bad input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name =
      parlora::dump::SanitizeName(std::string_view(reinterpret_cast<const char*>(data), size));
  // The empty test comes first because front() and back() below need at least one character.
  if (name.empty() || name == "." || name == "..") std::abort();
  if (name.size() > parlora::dump::kMaxSafeNameBytes) std::abort();
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) std::abort();
  }
  if (name.front() == '.' || name.back() == '.' || name.back() == '_') std::abort();
  // A leading '_' must have '-' after it: "_-a" passes, "_a" aborts.
  if (name.front() == '_' && (name.size() < 2 || name[1] != '-')) std::abort();
  // Sanitizing is idempotent.
  if (parlora::dump::SanitizeName(name) != name) std::abort();
  return 0;
}
