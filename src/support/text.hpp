// Unicode text helpers: white-space trimming, case mapping, letter tests,
// UTF-8 decoding, and texts written as double-quoted literals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parlora::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// One decoded code point: `cp` is U+FFFD and `valid` false for a byte that
// does not start a valid UTF-8 sequence (then `len` is 1).
struct CodePoint {
  char32_t cp;
  size_t len;
  bool valid;
};
CodePoint decodeCodePoint(std::string_view s, size_t pos);
void appendCodePoint(std::string& out, char32_t cp);
// The code points of `s`, an invalid byte as U+FFFD.
std::u32string toCodePoints(std::string_view s);

// Unicode White_Space: \t \n \v \f \r, space, U+0085, U+00A0 and the other
// space separators, U+2028 and U+2029.
bool isSpace(char32_t cp);
bool isLetter(char32_t cp);
bool isDigit(char32_t cp);  // ASCII 0-9
// Printable, that is left as it is by quote(): letters, marks, numbers,
// punctuation, symbols and the ASCII space.
bool isPrint(char32_t cp);

// Columns a printable character takes on a terminal: 0 for combining
// marks, 2 for wide (East Asian) characters, 1 otherwise.
int displayWidth(char32_t cp);

// Removes white space (isSpace) at both ends.
std::string_view trimSpace(std::string_view s);
bool isBlank(std::string_view s);

// Simple per-code-point case mapping; invalid bytes are kept as they are.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
// Simple case folding, for comparing keys without regard to case.
char32_t foldCodePoint(char32_t cp);
bool equalFold(std::string_view a, std::string_view b);

// `s` between double quotes, as in "say \"hi\"\n": a backslash before a
// double quote or a backslash; \a \b \f \n \r \t \v for those controls;
// \xNN for invalid bytes, the other ASCII controls and DEL; \uNNNN or
// \UNNNNNNNN for other characters that are not printable (hex digits in
// lower case); printable characters stay as they are.
std::string quote(std::string_view s);
// One character between single quotes, '\n', with the same escapes (a
// backslash before a single quote instead of a double one).
std::string quoteCodePoint(char32_t cp);

// `s` made safe to show on a terminal: every control character but tab and
// line feed (C0, DEL, C1 U+0080-U+009F) written as quote() writes it (\x1b,
// \a, \u009b), as is a lone byte 0x80-0x9F that is not valid UTF-8 (\x9b).
// A carriage return right before a line feed stays. All else is unchanged.
std::string escapeControls(std::string_view s);

// A size for messages: "512 MiB" for a whole number of MiB, else "1000 bytes".
std::string sizeText(size_t bytes);

// `s` when it is at most `max` bytes long; otherwise its beginning and its
// end, about `max` bytes together and cut between characters, around
// " [... N bytes left out ...] ".
std::string elide(std::string_view s, size_t max);

}  // namespace parlora::text
