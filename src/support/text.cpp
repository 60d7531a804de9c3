/*
 * Decodes, classifies, converts and escapes UTF-8 text. The functions that walk a string do so
 * through decodeCodePoint(), which gives an invalid byte the length 1; the walk therefore moves
 * on, and each caller decides whether to copy, escape or replace that byte. appendCodePoint() is
 * the way back to bytes. Character classes, letter case and width beyond ASCII come from utf8proc.
 */
#include "support/text.hpp"

#include <utf8proc.h>

#include <cstdint>

#include "support/encoding.hpp"

namespace parlora::text {
namespace {

// Invalid bytes are copied as they are and do not reach map. The result can differ in length from
// s, since a mapped character may take more or fewer bytes.
template <class Map>
std::string mapCodePoints(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const CodePoint r = decodeCodePoint(s, i);
    if (r.valid) {
      appendCodePoint(out, map(r.cp));
    } else {
      out += s[i];
    }
    i += r.len;
  }
  return out;
}

// Appends the escaped form of one code point for quote()/quoteCodePoint().
void appendQuotedCodePoint(std::string& out, char32_t cp, char quoteChar) {
  switch (cp) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  // Just the quote in use is escaped: quote() leaves a single quote bare, and quoteCodePoint() a
  // double one.
  if (cp == static_cast<char32_t>(quoteChar)) {
    out += '\\';
    out += quoteChar;
    return;
  }
  if (isPrint(cp)) {
    appendCodePoint(out, cp);
  } else if (cp < 0x20 || cp == 0x7f) {
    out += "\\x";
    encoding::appendHex(out, cp, 2, encoding::HexCase::lower);
  } else if (cp < 0x10000) {
    out += "\\u";
    encoding::appendHex(out, cp, 4, encoding::HexCase::lower);
  } else {
    out += "\\U";
    encoding::appendHex(out, cp, 8, encoding::HexCase::lower);
  }
}

}  // namespace

// pos must be less than s.size(), as the first byte is read unchecked. E2 82 AC gives 0x2000 |
// 0x80 | 0x2C = 0x20AC with length 3. A malformed sequence gives kReplacement with length 1, even
// if some of its later bytes fit, so the caller tries again at the next byte.
CodePoint decodeCodePoint(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t n = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  const CodePoint bad{kReplacement, 1, false};
  // Tests the bound before reading, so a sequence cut off by the end of s counts as invalid.
  auto cont = [&](size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only spell ASCII in two bytes. They end at the last
  // return, as do stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return bad;
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return bad;
    if (b0 == 0xE0 && p[1] < 0xA0) return bad;  // overlong
    if (b0 == 0xED && p[1] >= 0xA0) return bad;  // surrogates
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return bad;
    if (b0 == 0xF0 && p[1] < 0x90) return bad;  // overlong
    if (b0 == 0xF4 && p[1] >= 0x90) return bad;  // above U+10FFFF
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                  (p[3] & 0x3F)),
            4, true};
  }
  return bad;
}

// Each invalid byte becomes one kReplacement, so the original bytes cannot be recovered from the
// result.
std::u32string toCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const CodePoint r = decodeCodePoint(s, i);
    out += r.cp;
    i += r.len;
  }
  return out;
}

void appendCodePoint(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them first keeps the output
  // valid. U+00E9 then gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  // U+0085 is in the control category, so the separator categories below would miss it.
  if (cp == 0x85) return true;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool isLetter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // Relies on utf8proc numbering the five letter categories in a row.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}

bool isDigit(char32_t cp) { return cp >= '0' && cp <= '9'; }

bool isPrint(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7f;
  if (cp > 0x10FFFF) return false;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // The range runs from letters through marks, numbers and punctuation to symbols. Separators,
  // controls and unassigned code points lie outside it, so a no-break space does not count as
  // printable.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

int displayWidth(char32_t cp) {
  if (cp > 0x10FFFF) return 1;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

std::string_view trimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const CodePoint r = decodeCodePoint(s, begin);
    // An invalid byte ends the trimming and stays in the text.
    if (!r.valid || !isSpace(r.cp)) break;
    begin += r.len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    // The step back only guesses at a start, so the character decoded must end exactly at end. For
    // x followed by E3 80 80 (U+3000), start goes from 3 to 1 and all three bytes are dropped.
    const CodePoint r = decodeCodePoint(s, start);
    if (!r.valid || start + r.len != end || !isSpace(r.cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

std::string toLower(std::string_view s) {
  return mapCodePoints(s, [](char32_t c) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  });
}

std::string toUpper(std::string_view s) {
  return mapCodePoints(s, [](char32_t c) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
  });
}

char32_t foldCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  // Lowering before raising joins characters that raising alone keeps apart: the Kelvin sign
  // U+212A becomes k and then K, and so matches a plain k.
  const auto lower = utf8proc_tolower(static_cast<utf8proc_int32_t>(cp));
  return static_cast<char32_t>(utf8proc_toupper(lower));
}

bool equalFold(std::string_view a, std::string_view b) {
  // Each string has its own index, because matching characters can differ in length: k takes one
  // byte, U+212A three.
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const CodePoint ra = decodeCodePoint(a, i);
    const CodePoint rb = decodeCodePoint(b, j);
    if (ra.valid != rb.valid) return false;
    if (!ra.valid) {
      // An invalid byte matches only the same byte, since both decode to kReplacement.
      if (a[i] != b[j]) return false;
    } else if (ra.cp != rb.cp && foldCodePoint(ra.cp) != foldCodePoint(rb.cp)) {
      return false;
    }
    i += ra.len;
    j += rb.len;
  }
  // Both strings must be used up, or a mere prefix would count as equal.
  return i == a.size() && j == b.size();
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const CodePoint r = decodeCodePoint(s, i);
    if (!r.valid) {
      // Shows the byte itself, so the reader can tell which one was invalid.
      out += "\\x";
      encoding::appendHex(out, static_cast<unsigned char>(s[i]), 2, encoding::HexCase::lower);
    } else {
      appendQuotedCodePoint(out, r.cp, '"');
    }
    i += r.len;
  }
  out += '"';
  return out;
}

std::string escapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const CodePoint r = decodeCodePoint(s, i);
    const auto byte = static_cast<unsigned char>(s[i]);
    if (!r.valid) {
      // Terminals in 8-bit mode may take a lone byte in this range for a C1 control. Other invalid
      // bytes, such as 0xff, pass unchanged.
      if (byte >= 0x80 && byte <= 0x9f) {
        out += "\\x";
        encoding::appendHex(out, byte, 2, encoding::HexCase::lower);
      } else {
        out += s[i];
      }
    } else if (r.cp == '\t' || r.cp == '\n' || (r.cp == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
      // Tabs, line feeds and a carriage return right before a line feed pass. A lone carriage
      // return is escaped below, as it would let later text overwrite the line on a terminal.
      out += s[i];
    } else if (r.cp < 0x20 || (r.cp >= 0x7f && r.cp <= 0x9f)) {
      appendQuotedCodePoint(out, r.cp, '"');
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

std::string sizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // Just whole multiples get the larger unit: 2097152 gives 2 MiB, 1500000 stays in bytes. Zero is
  // also a multiple and is kept out, so it reads 0 bytes.
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// max limits the bytes kept from s, and the note between them comes on top. For 1000 bytes and a
// max of 100, head is 75 and tail is 975, so 900 are left out. Moving a cut off the middle of a
// character only widens the gap.
std::string elide(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  const auto continues = [&s](size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  // Three quarters from the beginning, a quarter from the end, neither
  // starting or ending inside a UTF-8 sequence.
  size_t head = max / 4 * 3;
  while (head > 0 && continues(head)) --head;
  // The tail gets what rounding took from the head: a max of 10 splits into 6 and 4.
  size_t tail = s.size() - (max - max / 4 * 3);
  while (tail < s.size() && continues(tail)) ++tail;
  return std::string(s.substr(0, head)) + " [... " + std::to_string(tail - head) + " bytes left out ...] " +
         std::string(s.substr(tail));
}

std::string quoteCodePoint(char32_t cp) {
  std::string out = "'";
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  appendQuotedCodePoint(out, cp, '\'');
  out += '\'';
  return out;
}

}  // namespace parlora::text
