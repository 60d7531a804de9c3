#include "support/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/json_number.hpp"

namespace parlora::json {

Result<double> detail::numberFromText(std::string_view token) {
  double d = 0;
  const char* last = token.data() + token.size();
  auto [end, ec] = std::from_chars(token.data(), last, d);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; strtod tells them apart.
    const std::string text(token);
    d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d)) return fail("number " + text + " is out of range");
  } else if (ec != std::errc() || end != last) {
    return fail("invalid number " + std::string(token));
  }
  return d;
}

namespace {

// The shortest digits of a finite, non-zero |d| and the decimal exponent of
// the first one: 1.2345678901234568e20 gives "12345678901234568" and 20.
struct Shortest {
  char digits[24];
  int count = 0;
  int exponent = 0;
};

Shortest shortestDigits(double a) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  Shortest s;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.count++] = *p;
  }
  ++p;  // 'e'
  const bool negative = *p == '-';
  int e = 0;
  for (++p; p < r.ptr; ++p) e = e * 10 + (*p - '0');
  s.exponent = negative ? -e : e;
  return s;
}

}  // namespace

char* formatNumber(char* out, double d) {
  // Whole numbers within 2^53 print as their integer digits, which are then
  // also their shortest digits.
  if (d >= -9007199254740992.0 && d <= 9007199254740992.0) {
    const auto i = static_cast<int64_t>(d);
    if (static_cast<double>(i) == d && !(i == 0 && std::signbit(d))) return std::to_chars(out, out + 24, i).ptr;
  }
  if (std::signbit(d)) *out++ = '-';
  const double a = std::fabs(d);
  if (a == 0) {
    *out++ = '0';
    return out;
  }
  if (a >= 1e-6 && a < 1e15) {
    // Few decimals, as most numbers have: the fewest k for which an integer
    // m, over 10^k, is this double. m below 2^50 is exact, as is 10^k, so
    // m / 10^k is the double that the text m e-k reads as, and no other m
    // with k decimals reads as it: that text is the shortest.
    for (int k = 1; k <= 22; ++k) {
      // Rounded half up: a product within a quarter of a half could not
      // have given an m that reads back as this double anyway.
      const double product = a * detail::kPowersOf10[k];
      if (product >= 1125899906842624.0) break;  // 2^50
      const auto m = static_cast<uint64_t>(product + 0.5);
      if (static_cast<double>(m) / detail::kPowersOf10[k] != a) continue;
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof digits, m).ptr;
      const int count = static_cast<int>(end - digits);
      if (count > k) {
        out = std::copy(digits, end - k, out);
        *out++ = '.';
        return std::copy(end - k, end, out);
      }
      *out++ = '0';
      *out++ = '.';
      out = std::fill_n(out, k - count, '0');
      return std::copy(digits, end, out);
    }
  }
  const Shortest s = shortestDigits(a);
  if (a < 1e-6 || a >= 1e21) {
    // 1e+21, 1.5e-7: no leading zeros in the exponent.
    *out++ = s.digits[0];
    if (s.count > 1) {
      *out++ = '.';
      out = std::copy(s.digits + 1, s.digits + s.count, out);
    }
    *out++ = 'e';
    *out++ = s.exponent < 0 ? '-' : '+';
    return std::to_chars(out, out + 8, s.exponent < 0 ? -s.exponent : s.exponent).ptr;
  }
  // Plain: the shortest digits, padded with zeros where they stop short of
  // the decimal point (123456789012345680000, never the exact 123456789012345683968).
  if (s.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -s.exponent - 1, '0');
    return std::copy(s.digits, s.digits + s.count, out);
  }
  const int whole = s.exponent + 1;
  if (s.count <= whole) {
    out = std::copy(s.digits, s.digits + s.count, out);
    return std::fill_n(out, whole - s.count, '0');
  }
  out = std::copy(s.digits, s.digits + whole, out);
  *out++ = '.';
  return std::copy(s.digits + whole, s.digits + s.count, out);
}

void appendNumber(std::string& out, double d) {
  const size_t at = out.size();
  out.resize_and_overwrite(at + kMaxNumberChars,
                           [&](char* p, size_t) { return static_cast<size_t>(formatNumber(p + at, d) - p); });
}

}  // namespace parlora::json
