// The order in which object keys are written: ascending bytes, the later of
// duplicate keys kept. Shared by normalize() and the writer. Internal to the
// JSON code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.hpp"

namespace parlora::json::detail {

// a < b, deciding on the first bytes where they differ there, as keys mostly do.
inline bool keyBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

inline bool isStrictlySorted(const Object& obj) {
  for (size_t i = 1; i < obj.size(); ++i) {
    if (!keyBefore(obj[i - 1].key, obj[i].key)) return false;
  }
  return true;
}

// Sorts `items` by the key keyOf gives each, keeping only the last of equal
// keys. Stable: by insertion for the few members objects mostly have, which
// needs no buffer, and by std::stable_sort past that, so that an object of
// many keys out of order is not sorted in quadratic time.
template <class T, class KeyOf>
void sortKeepingLast(std::vector<T>& items, KeyOf keyOf) {
  const auto before = [&](const T& a, const T& b) { return keyBefore(keyOf(a), keyOf(b)); };
  if (items.size() <= 32) {
    for (size_t j = 1; j < items.size(); ++j) {
      for (size_t i = j; i > 0 && before(items[i], items[i - 1]); --i) std::swap(items[i], items[i - 1]);
    }
  } else {
    std::stable_sort(items.begin(), items.end(), before);
  }
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size() && keyOf(items[i]) == keyOf(items[i + 1])) continue;
    items[kept++] = items[i];
  }
  items.erase(items.begin() + static_cast<ptrdiff_t>(kept), items.end());
}

// Indices of the members to write, in key order, the last of duplicates.
inline std::vector<size_t> canonicalOrder(const Object& obj) {
  std::vector<size_t> idx(obj.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  sortKeepingLast(idx, [&](size_t i) -> std::string_view { return obj[i].key; });
  return idx;
}

}  // namespace parlora::json::detail
