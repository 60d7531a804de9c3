/*
 * Checks the text encoders against fixed strings: Base64, escaping for path segments and query
 * components, and hexadecimal digits. The tests share no state, so their order is free.
 */
#include "support/encoding.hpp"

#include <gtest/gtest.h>

namespace parlora::encoding {
namespace {

TEST(Encoding, Base64StandardAlphabetWithPadding) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
  // FB FF BF splits into the 6-bit groups 62, 63, 62, 63, so both non-alphanumeric symbols of the
  // alphabet are produced.
  EXPECT_EQ(base64(std::string("\xFB\xFF\xBF", 3)), "+/+/");
  EXPECT_EQ(base64(std::string(100, 'a')).find('\n'), std::string::npos);
}

TEST(Encoding, PathSegmentEscaping) {
  EXPECT_EQ(pathEscape("a/b c"), "a%2Fb%20c");
  EXPECT_EQ(pathEscape("-._~$&+:=@"), "-._~$&+:=@");
  EXPECT_EQ(pathEscape("?#%;,"), "%3F%23%25%3B%2C");
  EXPECT_EQ(pathEscape("é"), "%C3%A9");
  EXPECT_EQ(pathEscape(""), "");
}

TEST(Encoding, QueryComponentEscaping) {
  EXPECT_EQ(queryEscape("café & co"), "caf%C3%A9+%26+co");
  EXPECT_EQ(queryEscape("hello world"), "hello+world");
  EXPECT_EQ(queryEscape("a+b=c/d"), "a%2Bb%3Dc%2Fd");
  EXPECT_EQ(queryEscape("-._~"), "-._~");
}

TEST(Encoding, HexDigits) {
  std::string out;
  appendHex(out, 0x1b, 4, HexCase::lower);
  appendHex(out, 0xAbCdEf, 6, HexCase::upper);
  appendHex(out, 0x10FFFF, 8, HexCase::lower);
  appendHex(out, 0x1234, 2, HexCase::lower);  // only the low digits
  EXPECT_EQ(out, "001bABCDEF0010ffff34");
  EXPECT_EQ(hexDigit(10, HexCase::lower), 'a');
  // Only the low four bits pick the digit: 0x1F gives 15.
  EXPECT_EQ(hexDigit(0x1F, HexCase::upper), 'F');
  for (uint32_t v = 0; v < 16; ++v) {
    EXPECT_EQ(hexValue(hexDigit(v, HexCase::lower)), static_cast<int>(v));
    EXPECT_EQ(hexValue(hexDigit(v, HexCase::upper)), static_cast<int>(v));
  }
  // The length 8 keeps the closing NUL in the string; a plain literal would end before it and
  // leave that character untested.
  for (char c : std::string("gG/:@`\xFF\0", 8)) EXPECT_EQ(hexValue(c), -1) << static_cast<int>(c);
}

}  // namespace
}  // namespace parlora::encoding
