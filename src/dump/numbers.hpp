// The short decimal form of doubles shared by the YAML and CSV writers.
#pragma once

#include <string>

namespace parlora::dump {

// The shortest digits that read back as the same finite double: plain when
// the decimal exponent of the first digit is from -4 to 5 (42, 0.25,
// 123456.5), otherwise exponent form with a sign and at least two exponent
// digits (1e+06, 1.234567e+06, 1e-05). Negative zero gives "-0".
std::string formatShortest(double d);

}  // namespace parlora::dump
