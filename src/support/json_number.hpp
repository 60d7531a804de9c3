// Numbers of JSON text, read and written: the double a number token stands
// for, correctly rounded (the shortest text of a double is declared in
// json.hpp). Internal to the JSON code.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/error.hpp"

namespace parlora::json::detail {

inline constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double of `mantissa` times ten to `exponent` when both are exact as
// doubles, which makes the one division or multiplication correctly
// rounded, as most numbers of JSON text allow; false otherwise.
inline bool exactDecimal(uint64_t mantissa, int exponent, double& out) {
  if (mantissa > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const double d = static_cast<double>(mantissa);
  out = exponent < 0 ? d / kPowersOf10[-exponent] : d * kPowersOf10[exponent];
  return true;
}

// The double of a number token that the grammar has accepted, correctly
// rounded; a magnitude beyond the largest double fails ("number 1e400 is out
// of range"), one below the smallest reads as zero.
Result<double> numberFromText(std::string_view token);

}  // namespace parlora::json::detail
