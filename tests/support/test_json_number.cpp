// Numbers: the shortest text of a double, and the double of a number token.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_testing.hpp"
#include "support/json.hpp"

namespace parlora::json {
namespace {

using testing::compact;
using testing::parsed;

TEST(JsonNumber, ShortestRoundTripForm) {
  struct Case {
    double d;
    std::string want;
  };
  // The last two rows are the ends of the double range: the smallest positive subnormal and the
  // largest finite value.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {42, "42"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.25e-10, "-1.25e-10"},
      {9007199254740993.0, "9007199254740992"},
      {123456789.125, "123456789.125"},
      // Past 2^53 plain notation pads the shortest digits with zeros.
      {1.2345678901234568e20, "123456789012345680000"},
      {-1.2345678901234568e20, "-123456789012345680000"},
      {1152921504606846977.0, "1152921504606847000"},
      {9223372036854775808.0, "9223372036854776000"},
      {9007199254740994.0, "9007199254740994"},
      {9.999999999999999e20, "999999999999999900000"},
      {2251799813685248.5, "2251799813685248.5"},
      {1.2345678901234568e-5, "0.000012345678901234568"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(Value(c.d)), c.want) << c.want;
    // Reading back proves that the short digits still name the same double and not a neighbour.
    const double back = parsed(c.want).asDouble();
    EXPECT_EQ(back, c.d) << c.want;
    // The comparison above treats 0.0 and -0.0 as equal, so a lost sign would show only here.
    EXPECT_EQ(std::signbit(back), std::signbit(c.d)) << c.want;
    // The string is bounded by what formatNumber() returns, not by a terminating NUL. The longest
    // texts in the table take 23 characters, so kMaxNumberChars must be at least that.
    char buf[kMaxNumberChars];
    EXPECT_EQ(std::string(buf, formatNumber(buf, c.d)), c.want);
  }
  // Integer tokens in free JSON print as their double; integer fields keep their digits.
  EXPECT_EQ(compact(parsed("[1152921504606846977,-9223372036854775807]")),
            "[1152921504606847000,-9223372036854776000]");
  std::string digits;
  Writer(digits, Writer::Style::compact).integer(1152921504606846977);
  EXPECT_EQ(digits, "1152921504606846977");
  EXPECT_EQ(compact(parsed("[-0,-0.0,-0e40]")), "[-0,-0,-0]");
  // NaN and infinity have no JSON form, so writing reports an error. The array row shows that a
  // fault below the top level also reaches the caller.
  EXPECT_FALSE(toCompact(Value(std::nan(""))).has_value());
  EXPECT_FALSE(toCompact(Value(Array{Value(HUGE_VAL)})).has_value());
}

}  // namespace
}  // namespace parlora::json
