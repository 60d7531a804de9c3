// Small encoders: base64 (RFC 4648, padded, no line breaks), the two
// percent-escapes used in request URLs, and the hexadecimal digits that
// every escape writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parlora::encoding {

// Appends the base64 form of `data` to `out`.
void appendBase64(std::string& out, std::string_view data);
std::string base64(std::string_view data);
size_t base64Length(size_t n);

// One path segment: keeps ASCII letters, digits and -._~$&+:=@, escapes
// every other byte as %XX (upper-case hex).
std::string pathEscape(std::string_view s);

// A form-encoded query component: keeps letters, digits and -._~, writes a
// space as '+', every other byte as %XX.
std::string queryEscape(std::string_view s);

// Hexadecimal digits in lower case (0-9a-f) or upper case (0-9A-F).
enum class HexCase { lower, upper };
// The digit of the four low bits of `v`.
inline char hexDigit(uint32_t v, HexCase letters) {
  return (letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF")[v & 15];
}
// Appends the `digits` low hexadecimal digits of `v`, the most significant
// first: appendHex(out, 0x1b, 4, HexCase::lower) appends "001b".
void appendHex(std::string& out, uint32_t v, int digits, HexCase letters);
// The value of a hexadecimal digit of either case, or -1 for another byte.
inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace parlora::encoding
