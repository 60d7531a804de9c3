#include "dump/numbers.hpp"

#include <charconv>
#include <cstdlib>

namespace parlora::dump {

std::string formatShortest(double d) {
  char buf[64];
  // The scientific form tells the decimal exponent of the first digit.
  const auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string scientific(buf, sci.ptr);
  const size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  if (exponent < -4 || exponent >= 6) return scientific;
  const auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

}  // namespace parlora::dump
