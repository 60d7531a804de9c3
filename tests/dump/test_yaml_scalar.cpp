// The style a text is written in and the form of numbers, as they show
// under a key of a written document.
#include "dump/yaml_scalar.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dump/yaml.hpp"
#include "support/json.hpp"

namespace parlora::dump::yaml {
namespace {

std::string underKey(std::string_view text) {
  return WriteYAML(Node::mapping({{"k", Node::text(std::string(text))}}));
}

struct Rendering {
  std::string text;
  std::string want;  // what follows "k:"
};

TEST(YAMLText, PlainWhenNothingElseIsNeeded) {
  const std::vector<Rendering> cases = {
      {"hello world", " hello world\n"},
      {"Café ✓ 😀", " Café ✓ 😀\n"},
      {"a#b", " a#b\n"},
      {"x,y [z] {w}", " x,y [z] {w}\n"},
      {":x", " :x\n"},
      {"-x", " -x\n"},
      {"it's \"so\"", " it's \"so\"\n"},
      {"a\\b", " a\\b\n"},
      {"1.2.3", " 1.2.3\n"},
      {"0x", " 0x\n"},
      {"10:60", " 10:60\n"},
      {"2024-01-31x", " 2024-01-31x\n"},
      {"12345-01-01", " 12345-01-01\n"},
      {"yes!", " yes!\n"},
      {"nullable", " nullable\n"},
      {".", " .\n"},
      {"1e", " 1e\n"},
      {"+", " +\n"},
      {"0x1p-2", " 0x1p-2\n"},
      {"_", " _\n"},
      {"+.", " +.\n"},
      {"._x", " ._x\n"},
      {"._e1", " ._e1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(underKey(c.text), "k:" + c.want) << c.text;
}

TEST(YAMLText, DoubleQuotedWhenPlainWouldReadAsAnotherType) {
  const std::vector<std::string> texts = {
      "", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
      "y", "Y", "n", "N", "yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF",
      "0", "-1", "+12", "42", "007", "08", "1_000", "3.14", "1.", ".5", "-.5", "1e5", "2.5E-3", "1e999",
      "99999999999999999999", "0x1F", "0X1f", "-0x_1", "0x_", "0o17", "0b1010", "+0b1",
      ".inf", "-.Inf", "+.INF", ".nan", ".NaN",
      "10:30", "09:00", "-1:02:03", "190:20:30.15", "1_0:5",
      "2024-01-31", "2024-1-5", "2024-01-31T10:00:00Z", "2024-01-31t10:00:00.5+08:00",
      "2024-01-31 10:00:00", "2024-01-31T10:00:00", "2024-13-45", "2024-01-31 10:00:00 +8",
      "+6512345678", "<<", "=",
      // No digit, yet the pattern of a number for some readers:
      "._", "-.__", "+._", "._e+1", "+_", "-__",
  };
  for (const std::string& t : texts) {
    EXPECT_EQ(underKey(t), "k: \"" + t + "\"\n") << t;
    EXPECT_TRUE(readsAsNonText(t)) << t;
  }
}

TEST(YAMLText, SingleQuotedWhereThePlainGrammarForbidsIt) {
  const std::vector<Rendering> cases = {
      {"key: value", " 'key: value'\n"},
      {" lead", " ' lead'\n"},
      {"trail ", " 'trail '\n"},
      {"a #b", " 'a #b'\n"},
      {"ends:", " 'ends:'\n"},
      {"-", " '-'\n"},
      {"- item", " '- item'\n"},
      {"?", " '?'\n"},
      {"? x", " '? x'\n"},
      {":", " ':'\n"},
      {": x", " ': x'\n"},
      {"---x", " '---x'\n"},
      {"...", " '...'\n"},
      {"'quoted'", " '''quoted'''\n"},
      {"\"dq\"", " '\"dq\"'\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(underKey(c.text), "k:" + c.want) << c.text;
  for (const char first : std::string("#,[]{}&*!|>%@`")) {
    const std::string t = std::string(1, first) + "x";
    EXPECT_EQ(underKey(t), "k: '" + t + "'\n") << t;
  }
}

TEST(YAMLText, DoubleQuotedWithEscapesForTabsAndNonPrintables) {
  const std::vector<Rendering> cases = {
      {"a\tb", R"( "a\tb")"},
      {"nb\xC2\xA0sp", R"( "nb\_sp")"},
      {"bell\a", R"( "bell\a")"},
      {std::string("nul\0", 4), R"( "nul\0")"},
      {"\x1B[0m", R"( "\e[0m")"},
      {"\x7F", R"( "\x7F")"},
      {"\xC2\x85", R"( "\N")"},
      {"a\xE2\x80\xA8" "b", R"( "a\Lb")"},
      {"\xEF\xBB\xBF" "bom", R"( "\uFEFFbom")"},
      {"\xF3\xA0\x80\x81", R"( "\U000E0001")"},
      {"tab\t\"q\" \\", R"( "tab\t\"q\" \\")"},
      {"a\r", R"( "a\r")"},
      {"bad\xFF", " bad\xEF\xBF\xBD"},  // invalid UTF-8 is written as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(underKey(c.text), "k:" + c.want + "\n") << c.text;
}

TEST(YAMLText, LiteralBlocksForMultiLineTexts) {
  const std::vector<Rendering> cases = {
      {"a\nb", " |-\n  a\n  b\n"},
      {"a\n", " |\n  a\n"},
      {"a\n\n", " |+\n  a\n\n"},
      {"\n", " |2+\n\n"},
      {" a\nb", " |2-\n   a\n  b\n"},
      {"\n\na", " |2-\n\n\n  a\n"},
      {"a\n\nb\n", " |\n  a\n\n  b\n"},
      {"a\n b", " |-\n  a\n   b\n"},
      {"a\n\tb", " |-\n  a\n  \tb\n"},
      {"\tindented\nnext", " |2-\n  \tindented\n  next\n"},
      {"\t\n", " |2\n  \t\n"},
      {"true\n", " |\n  true\n"},
      {"# not a comment\n- x: y", " |-\n  # not a comment\n  - x: y\n"},
      // Falls back to double quotes:
      {"a \nb", R"( "a \nb")" "\n"},
      {"a\nb ", R"( "a\nb ")" "\n"},
      {"a\r\nb", R"( "a\r\nb")" "\n"},
      {"a\n\x01", R"( "a\n\x01")" "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(underKey(c.text), "k:" + c.want) << c.text;
}

TEST(YAMLNumbers, ShortestFormAndSpecialValues) {
  const std::vector<std::pair<double, std::string>> cases = {
      {42, "42"},
      {0.25, "0.25"},
      {123456, "123456"},
      {123456.5, "123456.5"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {1e-5, "1e-05"},
      {1e21, "1e+21"},
      {-2.5, "-2.5"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(formatDouble(d), want) << want;
  EXPECT_EQ(WriteYAML(Node::integer(10000000)), "10000000\n");
  EXPECT_EQ(WriteYAML(Node::integer(INT64_MIN)), "-9223372036854775808\n");
  EXPECT_EQ(WriteYAML(Node::fromJSON(json::Value::integer(10000000))), "1e+07\n");
}

}  // namespace
}  // namespace parlora::dump::yaml
