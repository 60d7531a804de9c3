/*
 * Encodes bytes as hexadecimal, base64 and two kinds of percent-escape, appending to a string.
 * Both escapes go byte by byte through isUnreserved and hand what they cannot keep to
 * appendEscaped, which takes its digits from appendHex. A UTF-8 letter of two bytes therefore
 * becomes two %XX groups.
 */
#include "support/encoding.hpp"

#include <cstdint>

namespace parlora::encoding {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  appendHex(out, c, 2, HexCase::upper);
}

}  // namespace

void appendHex(std::string& out, uint32_t v, int digits, HexCase letters) {
  // Two digits give shifts of 4 and 0; hexDigit masks each result to four bits, so higher bits of
  // `v` are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigit(v >> shift, letters);
}

// Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters, and 0 bytes give 0.
size_t base64Length(size_t n) { return (n + 2) / 3 * 4; }

void appendBase64(std::string& out, std::string_view data) {
  const size_t start = out.size();
  // Sized once, then filled through `dst`, so base64Length must match exactly what the code below
  // writes.
  out.resize(start + base64Length(data.size()));
  char* dst = out.data() + start;
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  size_t i = 0;
  const size_t n = data.size();
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = kAlphabet[(v >> 6) & 63];
    *dst++ = kAlphabet[v & 63];
  }
  // One byte left gives two letters and "==", two give three letters and "="; the missing low bits
  // are zero. "M" becomes "TQ==".
  if (i < n) {
    uint32_t v = uint32_t{src[i]} << 16;
    if (i + 1 < n) v |= uint32_t{src[i + 1]} << 8;
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 63];
    *dst++ = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    *dst++ = '=';
  }
}

std::string base64(std::string_view data) {
  std::string out;
  appendBase64(out, data);
  return out;
}

std::string pathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // '/' is not kept, so a slash inside a segment becomes %2F and cannot split it in two.
    const bool keep = isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // A literal '+' is escaped as %2B, which keeps it distinct from the '+' written for a space.
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace parlora::encoding
