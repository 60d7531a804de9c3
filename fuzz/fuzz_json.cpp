// JSON reader: never crashes; what it accepts writes back to text that reads
// back to the same value, and writing is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace parlora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = json::parse(text);
  if (!v) return 0;
  json::normalize(*v);
  auto once = json::toCompact(*v);
  if (!once) std::abort();  // parsed numbers are always finite
  auto again = json::parse(*once);
  if (!again) std::abort();
  json::normalize(*again);
  if (!(*again == *v)) std::abort();
  auto twice = json::toCompact(*again);
  if (!twice || *twice != *once) std::abort();
  auto indented = json::toIndented(*v);
  if (!indented || !json::parse(*indented)) std::abort();
  return 0;
}
