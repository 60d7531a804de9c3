/*
 * Orders keys so that the numbers inside them count by value. Both keys are decoded to code points
 * and walked together up to the first difference, which settles the order by letters, by letter
 * against non-letter, or by the digit runs starting there. Without a difference the shorter key
 * comes first.
 */
#include "dump/yaml_key_order.hpp"

#include <string>

#include "support/text.hpp"

namespace parlora::dump::yaml {
namespace {

// The length and value of a run of digits for naturalLess; `one` puts a 1
// in front. Runs of any length compare exactly.
int compareDigitRuns(std::u32string_view a, std::u32string_view b, bool one) {
  if (!one) {
    while (!a.empty() && a.front() == '0') a.remove_prefix(1);
    while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  }
  // With leading zeros gone, or significant, the longer run is the larger number, so nothing is
  // converted and nothing can overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

size_t digitRunEnd(std::u32string_view s, size_t from) {
  while (from < s.size() && text::isDigit(s[from])) ++from;
  return from;
}

}  // namespace

bool naturalLess(std::string_view a8, std::string_view b8) {
  const std::u32string a = text::toCodePoints(a8);
  const std::u32string b = text::toCodePoints(b8);
  bool digits = false;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) {
      digits = text::isDigit(a[i]);
      continue;
    }
    const bool al = text::isLetter(a[i]);
    const bool bl = text::isLetter(b[i]);
    if (al && bl) return a[i] < b[i];
    if (al || bl) return digits ? al : bl;
    bool one = false;
    // Zeros after an earlier nonzero digit belong to the number. For a100 and a12 the runs left
    // are "00" and "2"; the 1 before them keeps the zeros, so 100 is larger.
    if (a[i] == '0' || b[i] == '0') {
      for (size_t j = i; j > 0 && text::isDigit(a[j - 1]); --j) {
        if (a[j - 1] != '0') {
          one = true;
          break;
        }
      }
    }
    const size_t ae = digitRunEnd(a, i);
    const size_t be = digitRunEnd(b, i);
    const std::u32string_view av(a.data() + i, ae - i);
    const std::u32string_view bv(b.data() + i, be - i);
    if (const int c = compareDigitRuns(av, bv, one); c != 0) return c < 0;
    // Equal values differ only in leading zeros here, and fewer digits go first: a1 before a01.
    if (av.size() != bv.size()) return av.size() < bv.size();
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace parlora::dump::yaml
