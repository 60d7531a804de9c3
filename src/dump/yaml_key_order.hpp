// The natural key order in which the YAML writer puts the keys of a mapping.
#pragma once

#include <string_view>

namespace parlora::dump::yaml {

// Natural key order: digit runs compare as numbers (item9 < item10), letters
// by code point, and a letter sorts before a non-letter unless the common
// beginning ends in a digit (date_created < datecreated, a1b < a1_).
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace parlora::dump::yaml
