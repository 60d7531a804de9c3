/*
 * Turns command-line words into typed flag values and renders the texts that listings show for
 * flags. Flag::set picks the conversion by the flag's kind, stores the result in the member for
 * that kind and then marks the flag as changed. The parse functions below it do the conversions
 * and return an error text for bad input. The listing texts compare defValue with the spelling of
 * "no default" for the kind, so it has to be registered in exactly that form.
 */
#include "cli/flag.hpp"

#include <algorithm>
#include <limits>

#include "support/text.hpp"

namespace parlora::cli {
namespace {

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Given a,b and then c, a list flag ends with three entries, while an array flag keeps a,b whole
// and ends with two.
Status Flag::set(std::string_view value) {
  switch (kind) {
    case FlagKind::text:
      text = std::string(value);
      break;
    case FlagKind::integer: {
      PARLORA_TRY_ASSIGN(integer, parseInteger(value));
      break;
    }
    case FlagKind::boolean: {
      PARLORA_TRY_ASSIGN(boolean, parseBool(value));
      break;
    }
    case FlagKind::list: {
      PARLORA_TRY_ASSIGN(std::vector<std::string> fields, parseCSVLine(value));
      // `changed` is still false at the first occurrence, so that one drops the default and later
      // ones append.
      if (!changed) list.clear();
      list.insert(list.end(), fields.begin(), fields.end());
      break;
    }
    case FlagKind::array:
      if (!changed) list.clear();
      list.emplace_back(value);
      break;
  }
  // Must come after the switch, since the list and array cases read the old value.
  changed = true;
  return {};
}

std::string Flag::valueWord() const {
  switch (kind) {
    case FlagKind::text: return "string";
    case FlagKind::integer: return "int";
    case FlagKind::boolean: return "";
    case FlagKind::list: return "strings";
    case FlagKind::array: return "stringArray";
  }
  return "";
}

std::string Flag::defaultPart() const {
  switch (kind) {
    case FlagKind::text:
      // Text alone is quoted: a default of . shows as (default "."), an integer 20 as (default
      // 20).
      return defValue.empty() ? "" : " (default " + text::quote(defValue) + ")";
    case FlagKind::integer:
      return defValue == "0" ? "" : " (default " + defValue + ")";
    case FlagKind::boolean:
      return defValue == "false" ? "" : " (default " + defValue + ")";
    case FlagKind::list:
    case FlagKind::array:
      return defValue == "[]" ? "" : " (default " + defValue + ")";
  }
  return "";
}

std::string Flag::shortForm() const {
  if (shorthand == 0) return "";
  std::string out = "-";
  text::appendCodePoint(out, shorthand);
  return out;
}

// Sorts its own copy of the pointers, so the caller's order stays as it was.
std::vector<const Flag*> sortedByName(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

namespace {

// Underscores only between digits, or between a base prefix and a digit.
bool underscoresOK(std::string_view s) {
  // 1_000 and 0x_1F pass; _1, 1__0 and 1_ do not.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lowerASCII(s[1]) == 'b' || lowerASCII(s[1]) == 'o' || lowerASCII(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lowerASCII(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = lowerASCII(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

}  // namespace

Result<int64_t> parseInteger(std::string_view input) {
  const auto syntax = [&] { return fail("parsing " + text::quote(input) + ": invalid syntax"); };
  const auto range = [&] { return fail("parsing " + text::quote(input) + ": value out of range"); };
  std::string_view s = input;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return syntax();
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix counts only with something after it. 0x alone is thus read as octal and fails at
    // the x, and 0 alone leaves no digits and gives 0. 0x1F is 31; 017 and 0o17 are both 15.
    const char p = s.size() >= 3 ? lowerASCII(s[1]) : '\0';
    base = p == 'b' ? 2 : p == 'x' ? 16 : 8;
    s.remove_prefix(p == 'b' || p == 'o' || p == 'x' ? 2 : 1);
  }
  uint64_t n = 0;
  bool underscores = false;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (const char raw : s) {
    if (raw == '_') {
      underscores = true;
      continue;
    }
    const char c = lowerASCII(raw);
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else {
      return syntax();
    }
    if (d >= base) return syntax();
    // Tests n * base + d against the maximum without computing it, as the unsigned product would
    // wrap silently.
    if (n > (kMax - d) / base) return range();
    n = n * base + d;
  }
  // Checked on the whole input, because the sign and prefix are already cut from `s` and an
  // underscore may follow a prefix.
  if (underscores && !underscoresOK(input)) return syntax();
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (!negative && n >= kLimit) return range();
  if (negative && n > kLimit) return range();
  // The magnitude 2^63 has no positive int64_t, so the minimum is returned directly instead of by
  // negation.
  if (negative) return n == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

Result<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return fail("parsing " + text::quote(s) + ": invalid syntax");
}

// Reads one record and ignores whatever follows its line end. a,"b,c" gives a and b,c; a trailing
// comma, as in a, gives a second, empty field.
Result<std::vector<std::string>> parseCSVLine(std::string_view s) {
  std::vector<std::string> fields;
  if (s.empty()) return fields;
  // Empty lines before the first record are skipped.
  while (s.starts_with("\n") || s.starts_with("\r\n")) s.remove_prefix(s[0] == '\n' ? 1 : 2);
  if (s.empty()) return fail("no record in value");
  const auto lineEndAt = [&](size_t i) {
    return i >= s.size() || s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] == '\n'));
  };
  size_t i = 0;
  for (;;) {
    std::string field;
    if (i < s.size() && s[i] == '"') {
      for (++i;; ++i) {
        if (i >= s.size()) return fail("extraneous or missing \" in quoted field");
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        // Drops the \r of a \r\n inside quotes, so the field keeps a plain \n.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        field += s[i];
      }
      fields.push_back(std::move(field));
      if (lineEndAt(i)) return fields;
      if (s[i] != ',') return fail("extraneous or missing \" in quoted field");
      ++i;
      continue;
    }
    size_t end = i;
    while (!lineEndAt(end) && s[end] != ',') ++end;
    field.assign(s.substr(i, end - i));
    // Quotes count only as a field's first character; a blank before one makes it a bare quote and
    // an error.
    if (field.find('"') != std::string::npos) return fail("bare \" in non-quoted field");
    fields.push_back(std::move(field));
    if (lineEndAt(end)) return fields;
    i = end + 1;
  }
}

}  // namespace parlora::cli
