/*
 * Picks a style for a text and writes the text in it. chooseStyle combines two independent checks:
 * readsAsNonText runs hand-written recognisers for words, numbers and dates, and analyze scans the
 * characters once for whatever a style cannot carry. Double quotes are the fallback, because they
 * can escape any code point. The writers expect valid UTF-8, so callers pass a text through
 * validUTF8 before appendText.
 */
#include "dump/yaml_scalar.hpp"

#include <algorithm>
#include <cmath>

#include "dump/numbers.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace parlora::dump::yaml {
namespace {

// ---- Texts that must not be written plain ----

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the exact spelling: "Yes" matches, "yEs" does not and can stay plain.
bool isWord(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "~",     "null",  "Null",  "NULL",  "true",  "True",  "TRUE",  "false", "False", "FALSE",
      "y",     "Y",     "n",     "N",     "yes",   "Yes",   "YES",   "no",    "No",    "NO",
      "on",    "On",    "ON",    "off",   "Off",   "OFF",   ".nan",  ".NaN",  ".NAN",  ".inf",
      ".Inf",  ".INF",  "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF", "<<",    "="};
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}

// A small cursor over a text for the hand-written recognisers below.
struct Scan {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  // At the end this yields '\0', so take() must not be asked for '\0': it would match and step
  // past the end.
  char peek() const { return done() ? '\0' : s[i]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  bool takeAny(std::string_view set) {
    if (done() || set.find(s[i]) == std::string_view::npos) return false;
    ++i;
    return true;
  }
  void takeSign() { takeAny("+-"); }
  // Consumes a run of ASCII digits and returns its length.
  size_t digits() {
    const size_t start = i;
    while (!done() && isAsciiDigit(s[i])) ++i;
    return i - start;
  }
  size_t runOf(std::string_view set) {
    const size_t start = i;
    while (takeAny(set)) {
    }
    return i - start;
  }
};

// 0x1F, -0o17, 0b1010, with underscores anywhere after the prefix.
bool isPrefixedInteger(std::string_view s) {
  Scan sc{s};
  sc.takeSign();
  if (!sc.take('0')) return false;
  std::string_view allowed;
  if (sc.takeAny("xX")) {
    allowed = "0123456789abcdefABCDEF_";
  } else if (sc.takeAny("oO")) {
    allowed = "01234567_";
  } else if (sc.takeAny("bB")) {
    allowed = "01_";
  } else {
    return false;
  }
  // At least one character must follow the prefix and nothing may be left over: "0x" and "0x1G"
  // are not numbers here.
  return sc.runOf(allowed) > 0 && sc.done();
}

// Integers and decimal fractions with optional sign and exponent, once the
// underscores are taken out: 12, 012, 1_000, 1., .5, 2.5e-3, 1e5.
bool isDecimalNumber(std::string_view s) {
  std::string t;
  for (const char c : s) {
    if (c != '_') t += c;
  }
  // The cursor only views `t`, which therefore has to outlive it.
  Scan sc{t};
  sc.takeSign();
  if (sc.take('.')) {
    // A leading point needs a digit after it, while digits may end in a point: ".5" and "1."
    // match, "." does not.
    if (sc.digits() == 0) return false;
  } else {
    if (sc.digits() == 0) return false;
    if (sc.take('.')) sc.digits();
  }
  if (sc.takeAny("eE")) {
    sc.takeSign();
    if (sc.digits() == 0) return false;
  }
  return sc.done();
}

// Forms that YAML 1.2 readers take for numbers by their pattern although
// they hold no digit, and then fail to convert: a fraction of underscores
// with an optional signed exponent (._, -.__, ._e+1), and a sign followed by
// underscores (+_, -__). With digits in them they are numbers anyway.
bool isDigitlessNumberForm(std::string_view s) {
  Scan sc{s};
  const bool sign = sc.takeAny("+-");
  // Without a point the sign is required: "-_" matches, a lone "-" does not.
  if (!sc.take('.')) return sign && sc.runOf("0123456789_") > 0 && sc.done();
  if (sc.runOf("0123456789_") == 0) return false;
  if (sc.takeAny("eE")) {
    // The exponent sign is mandatory in this form: "._e+1" matches, "._e1" does not.
    if (!sc.takeAny("+-") || sc.digits() == 0) return false;
  }
  return sc.done();
}

// Base-60 numbers: 10:30, -1:02:03, 190:20:30.15.
bool isBase60(std::string_view s) {
  Scan sc{s};
  sc.takeSign();
  if (sc.digits() == 0) return false;
  sc.runOf("0123456789_");
  int groups = 0;
  while (sc.take(':')) {
    const size_t start = sc.i;
    const size_t n = sc.digits();
    // Each group after a colon has one or two digits, and two digits stay below 60: 10:30 and 1:5
    // match, 10:75 does not.
    if (n == 0 || n > 2 || (n == 2 && s[start] > '5')) return false;
    ++groups;
  }
  // Without a colon this is no base-60 form; the other recognisers deal with it.
  if (groups == 0) return false;
  if (sc.take('.')) sc.runOf("0123456789_");
  return sc.done();
}

// Takes the whole run of digits, so a run of three fails here instead of leaving one digit for the
// next step.
bool takeOneOrTwoDigits(Scan& sc) {
  const size_t n = sc.digits();
  return n >= 1 && n <= 2;
}

// Dates and date-times: 2024-01-31, 2024-1-5, 2024-01-31T10:00:00Z,
// 2024-01-31 10:00:00, 2024-01-31t10:00:00.5 +08:00.
bool isTimestamp(std::string_view s) {
  // Only the shape is checked, not the ranges: 2024-13-99 counts as a date too and gets quoted,
  // which leaves the text itself unchanged.
  Scan sc{s};
  if (sc.digits() != 4 || !sc.take('-')) return false;
  if (!takeOneOrTwoDigits(sc) || !sc.take('-') || !takeOneOrTwoDigits(sc)) return false;
  if (sc.done()) return true;
  if (!sc.takeAny("Tt") && sc.runOf(" \t") == 0) return false;
  if (!takeOneOrTwoDigits(sc) || !sc.take(':') || !takeOneOrTwoDigits(sc) || !sc.take(':') ||
      !takeOneOrTwoDigits(sc)) {
    return false;
  }
  if (sc.takeAny(".,")) sc.digits();
  if (sc.done()) return true;
  sc.runOf(" \t");
  if (sc.take('Z')) return sc.done();
  if (!sc.takeAny("+-") || !takeOneOrTwoDigits(sc)) return false;
  // The minutes of an offset are optional, but after a colon they need exactly two digits: +8 and
  // +08:00 match, +08:0 does not.
  if (sc.take(':') && sc.digits() != 2) return false;
  return sc.done();
}

// ---- Choosing a style ----

struct Analysis {
  bool plainAllowed = true;
  bool singleAllowed = true;
  bool literalAllowed = true;
};

// Characters that have a meaning in YAML at the start of a scalar. Brackets, braces and commas
// further inside need no quotes, because non-empty collections are written in block style only.
bool isFirstCharIndicator(char32_t cp) {
  return std::u32string_view(U"#,[]{}&*!|>'\"%@`").find(cp) != std::u32string_view::npos;
}

Analysis analyze(std::string_view s) {
  Analysis a;
  // All styles stay allowed for an empty text; chooseStyle still quotes it, since readsAsNonText
  // holds for it.
  if (s.empty()) return a;
  bool blockIndicator = s.starts_with("---") || s.starts_with("...");
  const bool leadingSpace = s.front() == ' ';
  const bool leadingBreak = s.front() == '\n';
  const bool trailingSpace = s.back() == ' ';
  const bool trailingBreak = s.back() == '\n';
  bool breakSpace = false, spaceBreak = false, tab = false, special = false, lineBreak = false;
  bool prevSpace = false, prevBreak = false, precededByBlank = true;
  for (size_t i = 0; i < s.size();) {
    const text::CodePoint r = text::decodeCodePoint(s, i);
    const char32_t cp = r.cp;
    const size_t next = i + r.len;
    // The end of the text counts as a blank, because a line break follows there: "a:" written
    // plain would read as a key.
    const bool followedByBlank = next >= s.size() || s[next] == ' ' || s[next] == '\t';
    if (i == 0) {
      if (isFirstCharIndicator(cp)) blockIndicator = true;
      // These three are indicators only before a blank: "-x" may stay plain, "- x" and "-" may
      // not.
      if ((cp == '?' || cp == ':' || cp == '-') && followedByBlank) blockIndicator = true;
    } else if ((cp == ':' && followedByBlank) || (cp == '#' && precededByBlank)) {
      // Inside a text a colon matters before a blank and a hash after one: "a:b" and "a#b" may
      // stay plain, "a: b" and "a #b" may not.
      blockIndicator = true;
    }
    // Tab and line break are sorted out before the isPrint test, so that they do not count as
    // special: a literal block can hold both.
    if (cp == '\t') {
      tab = true;
    } else if (cp == '\n') {
      lineBreak = true;
    } else if (!text::isPrint(cp)) {
      special = true;
    }
    if (cp == ' ' && prevBreak) breakSpace = true;
    if (cp == '\n' && prevSpace) spaceBreak = true;
    prevSpace = cp == ' ';
    prevBreak = cp == '\n';
    precededByBlank = cp == ' ' || cp == '\t' || cp == '\n';
    i = next;
  }
  a.plainAllowed = !(leadingSpace || leadingBreak || trailingSpace || trailingBreak || breakSpace ||
                     spaceBreak || tab || special || lineBreak || blockIndicator);
  // A line break alone does not clear this flag, so chooseStyle has to deal with texts of several
  // lines before it looks here.
  a.singleAllowed = !(breakSpace || spaceBreak || tab || special);
  // Leading blanks do not rule out a literal block, since its header can state the indentation.
  a.literalAllowed = !(trailingSpace || spaceBreak || special);
  return a;
}

// ---- Writing scalars ----

void appendEscaped(std::string& out, char32_t cp) {
  out += '\\';
  switch (cp) {
    case 0x00: out += '0'; return;
    case 0x07: out += 'a'; return;
    case 0x08: out += 'b'; return;
    case 0x09: out += 't'; return;
    case 0x0A: out += 'n'; return;
    case 0x0B: out += 'v'; return;
    case 0x0C: out += 'f'; return;
    case 0x0D: out += 'r'; return;
    case 0x1B: out += 'e'; return;
    case 0x22: out += '"'; return;
    case 0x5C: out += '\\'; return;
    case 0x85: out += 'N'; return;
    case 0xA0: out += '_'; return;
    case 0x2028: out += 'L'; return;
    case 0x2029: out += 'P'; return;
    default: break;
  }
  if (cp <= 0xFF) {
    out += 'x';
    encoding::appendHex(out, cp, 2, encoding::HexCase::upper);
  } else if (cp <= 0xFFFF) {
    out += 'u';
    encoding::appendHex(out, cp, 4, encoding::HexCase::upper);
  } else {
    out += 'U';
    encoding::appendHex(out, cp, 8, encoding::HexCase::upper);
  }
}

void appendDoubleQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const text::CodePoint r = text::decodeCodePoint(s, i);
    // Quote and backslash are printable but would end the text or start an escape, so they are
    // escaped as well.
    if (r.cp == '"' || r.cp == '\\' || !text::isPrint(r.cp)) {
      appendEscaped(out, r.cp);
    } else {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  out += '"';
}

void appendSingleQuoted(std::string& out, std::string_view s) {
  out += '\'';
  for (const char c : s) {
    // Doubling the quote is the only escape this style has: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// "|", the indentation digit when the text begins with a space, a tab or a
// line break (readers that guess the indentation from the first line would
// take those for indentation, or refuse the tab), and "-" (no final line
// break) or "+" (more than one).
void appendLiteralHeader(std::string& out, std::string_view s) {
  // The text must not be empty, as its first and last characters are read. chooseStyle ensures
  // this by giving the literal style only to texts with a line break.
  out += '|';
  // The digit is relative to the parent's indentation, so the `indent` given to appendLiteral has
  // to be two deeper than the parent.
  if (s.front() == ' ' || s.front() == '\t' || s.front() == '\n') out += '2';
  if (s.back() != '\n') {
    out += '-';
  } else if (s.size() == 1 || s[s.size() - 2] == '\n') {
    // A lone line break needs "+" too: with no line of content before it, a reader would otherwise
    // drop it. Its header is "|2+".
    out += '+';
  }
}

void appendLiteral(std::string& out, std::string_view s, int indent) {
  appendLiteralHeader(out, s);
  out += '\n';
  bool lineStart = true;
  for (const char c : s) {
    if (c == '\n') {
      out += '\n';
      lineStart = true;
      continue;
    }
    // Indentation is put in only before a line's first character, so empty lines stay free of
    // blanks.
    if (lineStart) out.append(static_cast<size_t>(indent), ' ');
    out += c;
    lineStart = false;
  }
}

}  // namespace

bool readsAsNonText(std::string_view s) {
  if (s.empty() || isWord(s)) return true;
  const char c = s.front();
  // Every recogniser below needs one of these first characters. The test also keeps "_1" a text,
  // which isDecimalNumber would accept once the underscore is taken out.
  if (!isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return isPrefixedInteger(s) || isDecimalNumber(s) || isDigitlessNumberForm(s) || isBase60(s) ||
         isTimestamp(s);
}

Style chooseStyle(std::string_view s) {
  const Analysis a = analyze(s);
  // Line breaks come first because plain and single-quoted texts would have theirs folded by the
  // reader.
  if (s.find('\n') != std::string_view::npos) return a.literalAllowed ? Style::literal : Style::doubleQuoted;
  // This must come before the plain test: "yes" has no troublesome character and would pass it. Of
  // the rest, "a b" stays plain, "a: b" gets single quotes and a text with a tab double quotes.
  if (readsAsNonText(s)) return Style::doubleQuoted;
  if (a.plainAllowed) return Style::plain;
  if (a.singleAllowed) return Style::singleQuoted;
  return Style::doubleQuoted;
}

std::string formatDouble(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  return formatShortest(d);
}

std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const text::CodePoint r = text::decodeCodePoint(s, i);
    if (r.valid) {
      out.append(s.substr(i, r.len));
    } else {
      text::appendCodePoint(out, text::kReplacement);
    }
    i += r.len;
  }
  return out;
}

void appendText(std::string& out, std::string_view s, int indent) {
  switch (chooseStyle(s)) {
    case Style::plain: out += s; return;
    case Style::singleQuoted: appendSingleQuoted(out, s); return;
    case Style::doubleQuoted: appendDoubleQuoted(out, s); return;
    case Style::literal: appendLiteral(out, s, indent); return;
  }
}

bool isComplexKey(std::string_view key) {
  // The limit counts bytes, not characters: 65 two-byte letters make 130 and are already too long.
  if (key.size() > 128) return true;
  for (size_t i = 0; i < key.size();) {
    const text::CodePoint r = text::decodeCodePoint(key, i);
    if (r.cp == '\n' || r.cp == '\r' || r.cp == 0x85 || r.cp == 0x2028 || r.cp == 0x2029) return true;
    i += r.len;
  }
  return false;
}

}  // namespace parlora::dump::yaml
