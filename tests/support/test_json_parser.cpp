// The reader's rules and fault texts, through parse().
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "json_testing.hpp"
#include "support/json.hpp"

namespace parlora::json {
namespace {

using testing::parsed;

TEST(JsonParser, IntegersOnlyFromPlainTokensWithinInt64) {
  struct Case {
    const char* text;
    bool isInteger;
    int64_t integer;
    double value;
  };
  // Being whole is not enough to be an integer: 1.0 and 1e2 have a fraction or an exponent and
  // stay doubles. The token of 23 digits has neither but overflows int64, so it falls back to the
  // nearest double instead of failing. INT64_MIN still fits, though its digits without the sign
  // would not.
  const Case cases[] = {
      {"42", true, 42, 42},
      {"-0", true, 0, 0},
      {"9223372036854775807", true, INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", true, INT64_MIN, -9223372036854775808.0},
      {"9223372036854775808", false, 0, 9223372036854775808.0},
      {"1.0", false, 0, 1},
      {"1e2", false, 0, 100},
      {"1E-400", false, 0, 0},
      {"9007199254740993", true, 9007199254740993, 9007199254740992.0},
      {"12345678901234567890123", false, 0, 1.2345678901234568e22},
      {"-0.1e-2", false, 0, -0.001},
  };
  for (const Case& c : cases) {
    const Value v = parsed(c.text);
    ASSERT_TRUE(v.isNumber()) << c.text;
    EXPECT_EQ(v.asNumber().isInteger, c.isInteger) << c.text;
    // Rows that are not integers hold 0 as a filler, which is not compared.
    if (c.isInteger) {
      EXPECT_EQ(v.asNumber().integer, c.integer) << c.text;
    }
    EXPECT_EQ(v.asDouble(), c.value) << c.text;
  }
}

// Syntax faults end with their line and column (characters from 1); faults
// of a well-formed text do not.
TEST(JsonParser, Rejections) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input at line 1, column 1"},
      {"   ", "unexpected end of JSON input at line 1, column 4"},
      {"{bad", "invalid character 'b' looking for beginning of object key string at line 1, column 2"},
      {"[1,]", "invalid character ']' looking for beginning of value at line 1, column 4"},
      {"{\"a\":1} {\"b\":2}", "invalid character '{' after top-level value at line 1, column 9"},
      {"1e400", "number 1e400 is out of range"},
      {"-1e400", "number -1e400 is out of range"},
      {"\xEF\xBB\xBF{}", "invalid character '\\ufeff' looking for beginning of value at line 1, column 1"},
      {"\xC2\xA0{}", "invalid character '\\u00a0' looking for beginning of value at line 1, column 1"},
      {"[01]", "invalid character '1' after array element at line 1, column 3"},
      {"\"a\tb\"", "invalid character '\\t' in string literal at line 1, column 3"},
      {"\"\\x\"", "invalid character 'x' in string escape code at line 1, column 3"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape at line 1, column 6"},
      {"tru", "unexpected end of JSON input at line 1, column 4"},
      {"nul!", "invalid character '!' in literal null (expecting 'l') at line 1, column 4"},
      {"\f1", "invalid character '\\f' looking for beginning of value at line 1, column 1"},
      {"-", "unexpected end of JSON input at line 1, column 2"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal at line 1, column 3"},
      {"[1e+]", "invalid character ']' in exponent of numeric literal at line 1, column 5"},
      // Lines end at line feeds (a CR LF pair is one end); columns count
      // characters, an invalid byte as one.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "invalid character '2' after object key at line 3, column 7"},
      {"[1,\r\n\t2 3]", "invalid character '3' after array element at line 2, column 4"},
      {"[\"caf\xC3\xA9\", x]", "invalid character 'x' looking for beginning of value at line 1, column 10"},
      {"[\"\xFF\", ?]", "invalid character '?' looking for beginning of value at line 1, column 7"},
      {"{\"a\":\n", "unexpected end of JSON input at line 2, column 1"},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    // The whole message is compared, so a change to the wording or to the way columns are counted
    // shows up here.
    EXPECT_EQ(v.error().text(), c.message) << c.text;
  }
}

TEST(JsonParser, StringsDecodeEscapesAndReplaceInvalidText) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud834\udd1e")", "\xF0\x9D\x84\x9E"},
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udd1e\ud834")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"" + std::string(40, 'x') + "\\n" + std::string(40, 'y') + "\"",
       std::string(40, 'x') + "\n" + std::string(40, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text).asString(), c.want) << c.text;
}

TEST(JsonParser, DepthLimitIsAnOrdinaryError) {
  // The brackets balance, so depth is the only ground for refusing this text, and the message
  // carries no line or column.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto v = parse(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), "exceeded max depth");
  // The deepest accepted document reads, writes back and is freed.
  const std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  auto deepest = parse(ok);
  ASSERT_TRUE(deepest.has_value());
  // Writing must manage the full depth as well: a value that could be read but not written back
  // would fail here.
  EXPECT_EQ(toCompact(*deepest).value(), ok);
}

// The public JSON parsing suite: y_ accepted, n_ rejected, i_ as our rules say.
TEST(JsonSuite, EveryFileMatchesItsExpectation) {
  std::string missing;
  const std::vector<testing::SuiteFile> suite = testing::readSuite(missing);
  // Without the files the test is reported as skipped, with the folder that was searched, and not
  // as passed.
  if (suite.empty()) GTEST_SKIP() << missing;
  // Implementation-defined files that our reader rejects: numbers beyond the
  // double range, UTF-16 text, and a byte-order mark.
  const std::set<std::string> rejectedI = {
      "i_number_huge_exp.json",          "i_number_neg_int_huge_exp.json",
      "i_number_pos_double_huge_exp.json", "i_number_real_neg_overflow.json",
      "i_number_real_pos_overflow.json", "i_string_UTF-16LE_with_BOM.json",
      "i_string_utf16BE_no_BOM.json",    "i_string_utf16LE_no_BOM.json",
      "i_structure_UTF-8_BOM_empty_object.json",
  };
  int files = 0;
  for (const auto& [name, text] : suite) {
    const bool accepted = parse(text).has_value();
    ++files;
    // The first letter of the file name gives the verdict. A name with another first letter is
    // counted but not judged.
    switch (name[0]) {
      case 'y': EXPECT_TRUE(accepted) << name; break;
      case 'n': EXPECT_FALSE(accepted) << name; break;
      // Acceptance is the default for i_ files, so the set must name each one that the reader
      // refuses; a listed file that starts to be accepted fails as well.
      case 'i': EXPECT_EQ(accepted, !rejectedI.contains(name)) << name; break;
      default: break;
    }
  }
  // The loop alone would pass on a handful of files, so the count makes an incomplete suite a
  // failure.
  EXPECT_GT(files, 300);
}

}  // namespace
}  // namespace parlora::json
