/*
 * Checks the UTF-8 text helpers on strings written out byte by byte, so that malformed, invisible
 * and non-ASCII input is exact. Tables pair an input with the whole result wanted, and a failing
 * row prints its input, through quote() where raw bytes would be unreadable. The rule running
 * through the tests is that a helper handles characters, not bytes, and still copes with bytes
 * that form no character. The tests share no state and can run in any order.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace parlora::text {
namespace {

// A text and what the function under test makes of it.
struct TextCase {
  std::string in;
  std::string want;
};

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceAtBothEnds) {
  const TextCase cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0x\xC2\x85", "x"},                  // U+00A0, U+0085
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},          // U+3000, U+2028
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // U+200B is not white space
      {"   ", ""},
      {"\xFF ", "\xFF"},
  };
  // An invalid byte such as FF is not white space, so trimming stops at it and leaves it in place.
  for (const TextCase& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << quote(c.in);
  EXPECT_TRUE(isBlank(" \xC2\xA0\t"));
  EXPECT_FALSE(isBlank(" x "));
}

TEST(Text, CaseMappingAndFolding) {
  EXPECT_EQ(toLower("ÀBÇ Straße"), "àbç straße");
  // The sharp s maps to the single capital U+1E9E, not to "SS": the mapping goes character by
  // character.
  EXPECT_EQ(toUpper("àbç straße"), "ÀBÇ STRAẞE");
  EXPECT_EQ(toUpper(" code "), " CODE ");
  EXPECT_EQ(toLower("A\xFF"), "a\xFF");
  EXPECT_TRUE(equalFold("Phone_Number", "phone_number"));
  EXPECT_TRUE(equalFold("\xE2\x84\xAA", "k"));  // Kelvin sign
  // U+017F, the long s, folds together with both S and s, so comparing lower-case forms alone
  // would miss it.
  EXPECT_TRUE(equalFold("ſ", "S"));
  EXPECT_FALSE(equalFold("id", "ids"));
  EXPECT_TRUE(isLetter(U'é'));
  EXPECT_FALSE(isLetter(U'1'));
  EXPECT_FALSE(isLetter(U'_'));
}

TEST(Text, QuoteLikeGoPercentQ) {
  const TextCase cases[] = {
      {"agent", R"("agent")"},
      {"", R"("")"},
      {" Agent ", R"(" Agent ")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xFF", R"("\xff")"},
      {"café ✓", "\"café ✓\""},
      {"\xC2\xA0", R"("\u00a0")"},
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"Sales/Q1", R"("Sales/Q1")"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
  // Only the mark that encloses the text is escaped: a single quote here, while a double quote
  // stays bare.
  EXPECT_EQ(quoteCodePoint('x'), "'x'");
  EXPECT_EQ(quoteCodePoint('\''), R"('\'')");
  EXPECT_EQ(quoteCodePoint('"'), R"('"')");
  EXPECT_EQ(quoteCodePoint(0xFEFF), R"('\ufeff')");
}

TEST(Text, EscapeControlsLeavesOnlyTabLineFeedAndPrintableText) {
  const TextCase cases[] = {
      {"x\x1b]0;owned\x07y", R"(x\x1b]0;owned\ay)"},
      {"\x1b[2J\x1b[8mhidden", R"(\x1b[2J\x1b[8mhidden)"},
      {std::string("a\0b\x7f", 4), R"(a\x00b\x7f)"},
      {"\b\f\v", R"(\b\f\v)"},
      {"\xC2\x9B" "31m \xC2\x85", R"(\u009b31m \u0085)"},  // C1 controls as UTF-8
      {"\x9b" "31m", R"(\x9b31m)"},                      // a raw C1 byte
      {"tab\there\nline\r\nend\r", "tab\there\nline\r\nend\\r"},
      {"over\rwrite\r\r\n", "over\\rwrite\\r\r\n"},
      {"café ✓ \xC2\xA0\xE2\x80\xAE \"q\" \\", "café ✓ \xC2\xA0\xE2\x80\xAE \"q\" \\"},
      {"\xFF\xC3", "\xFF\xC3"},
  };
  // A carriage return survives only directly before a line feed. In "\r\r\n" the first is
  // therefore escaped and the second kept.
  for (const TextCase& c : cases) EXPECT_EQ(escapeControls(c.in), c.want) << quote(c.in);
}

TEST(Text, DecodeCodePointRejectsMalformedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
    int len;
  };
  // The refused rows are overlong forms (C0 80, E0 80 80), a surrogate (ED A0 80), a value above
  // U+10FFFF (F4 90 80 80) and a sequence cut short (E2 82). Each has length 1, so a caller steps
  // over one byte and tries again at the next.
  const Case cases[] = {
      {"a", true, 1},          {"\xC3\xA9", true, 2},   {"\xC0\x80", false, 1},
      {"\xE0\x80\x80", false, 1}, {"\xED\xA0\x80", false, 1}, {"\xF4\x90\x80\x80", false, 1},
      {"\xF0\x9F\x98\x80", true, 4}, {"\xE2\x82", false, 1},
  };
  for (const Case& c : cases) {
    const CodePoint r = decodeCodePoint(c.bytes, 0);
    EXPECT_EQ(r.valid, c.valid) << c.bytes;
    EXPECT_EQ(r.len, c.len) << c.bytes;
  }
}

TEST(Text, ToCodePointsDecodesEachCharacterAndReplacesInvalidBytes) {
  EXPECT_EQ(toCodePoints(""), U"");
  EXPECT_EQ(toCodePoints("a\xC3\xA9\xF0\x9F\x98\x80z"), U"a\u00e9\U0001F600z");
  // FF, E2 and 82 give one U+FFFD apiece, and the x after the cut sequence is not swallowed.
  EXPECT_EQ(toCodePoints("\xFF\xE2\x82x"), U"\uFFFD\uFFFD\uFFFDx");
}

// Text cut to a few lines keeps its beginning and end and never splits a
// character: what is left is as valid UTF-8 as what was given.
TEST(Text, ElideCutsBetweenCharacters) {
  const std::string euro = "\xE2\x82\xAC";
  std::string euros;
  for (int i = 0; i < 10; ++i) euros += euro;
  struct Case {
    std::string in;
    size_t max;
    std::string want;
  };
  // The marker does not count towards `max`. With 12, the rows give the beginning up to 9 bytes
  // and the end 3: "a" and two euros make 7, as a third would reach 10, so of 31 bytes 31 - 7 - 3
  // = 21 are left out.
  const Case cases[] = {
      {"short", 5, "short"},
      {"0123456789abcdef", 8, "012345 [... 8 bytes left out ...] ef"},
      {"a" + euros, 12, "a" + euro + euro + " [... 21 bytes left out ...] " + euro},
      {"ab" + euros, 12, "ab" + euro + euro + " [... 21 bytes left out ...] " + euro},
      {euros, 12, euro + euro + euro + " [... 18 bytes left out ...] " + euro},
      {"\xC3\xA9" + euros + "z", 13, "\xC3\xA9" + euro + euro + " [... 21 bytes left out ...] " + euro + "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(elide(c.in, c.max), c.want) << c.in;
  // One to two leading bytes shift the three-byte euros, so the cuts fall at every offset within a
  // character.
  for (size_t skew = 0; skew < 3; ++skew) {
    const std::string in = std::string(skew, 'x') + euros + euros + euros;
    for (size_t max = 4; max < 40; ++max) {
      const std::string out = elide(in, max);
      for (size_t i = 0; i < out.size();) {
        const CodePoint r = decodeCodePoint(out, i);
        ASSERT_TRUE(r.valid) << "skew " << skew << ", max " << max << ": " << out;
        i += r.len;
      }
    }
  }
}

TEST(Text, SizeText) {
  EXPECT_EQ(sizeText(size_t{512} << 20), "512 MiB");
  EXPECT_EQ(sizeText(size_t{1} << 20), "1 MiB");
  // MiB is used for whole multiples only; one byte more falls back to the exact count, and zero is
  // given in bytes.
  EXPECT_EQ(sizeText((size_t{1} << 20) + 1), "1048577 bytes");
  EXPECT_EQ(sizeText(1000), "1000 bytes");
  EXPECT_EQ(sizeText(0), "0 bytes");
}

}  // namespace
}  // namespace parlora::text
