// YAML writer: any text written as a mapping value reads back as the same
// text (invalid UTF-8 as U+FFFD) under YAML's scalar rules, in whichever
// style the writer chose.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump/yaml.hpp"
#include "dump/yaml_scalar.hpp"
#include "support/text.hpp"

namespace {

using namespace parlora;

// Writes the input as the value of a one-entry mapping, then reads the output back with small
// readers kept in this namespace. The first character after the key picks the reader: a double
// quote, a single quote, '|' for a literal block, and anything else is a plain scalar whose text
// is taken as it stands. The text read must equal the input passed through validUTF8. A broken
// rule ends in failed(), whose abort the fuzzer reports.
[[noreturn]] void failed() { std::abort(); }

// Builds the expected text: a sequence that does not decode becomes one kReplacement, and the loop
// then skips the r.len bytes that decodeCodePoint gave for it.
std::string validUTF8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const text::CodePoint r = text::decodeCodePoint(s, i);
    text::appendCodePoint(out, r.valid ? r.cp : text::kReplacement);
    i += r.len;
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  failed();
}

// Expects `s` to start at the opening quote and to end with the newline that closes the entry. It
// stops at the first unescaped quote, and just that quote and the newline may be left.
std::string readDoubleQuoted(std::string_view s) {
  std::string out;
  size_t i = 1;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\n') failed();  // the writer never folds lines
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    // The caller has checked that the text ends in a newline, so a backslash is not the last
    // character and s[i + 1] exists.
    const char e = s[i + 1];
    i += 2;
    int digits = 0;
    switch (e) {
      case '0': out += '\0'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '\x1b'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case ' ': out += ' '; break;
      case 'N': text::appendCodePoint(out, 0x85); break;
      case '_': text::appendCodePoint(out, 0xA0); break;
      case 'L': text::appendCodePoint(out, 0x2028); break;
      case 'P': text::appendCodePoint(out, 0x2029); break;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: failed();
    }
    if (digits > 0) {
      char32_t cp = 0;
      // Hex digits build the code point from the left: \x41 gives 4, then 4 * 16 + 1 = 65, which
      // is 'A'. at() throws if the text ends too early.
      for (int k = 0; k < digits; ++k) cp = cp * 16 + static_cast<char32_t>(hexDigit(s.at(i++)));
      text::appendCodePoint(out, cp);
    }
  }
  if (s.substr(i) != "\"\n") failed();
  return out;
}

std::string readSingleQuoted(std::string_view s) {
  std::string out;
  size_t i = 1;
  while (true) {
    if (i >= s.size() || s[i] == '\n') failed();
    if (s[i] == '\'') {
      // Two quotes in a row stand for one, so 'it''s' reads as it's; a single one closes the
      // scalar.
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      break;
    }
    out += s[i++];
  }
  if (s.substr(i) != "'\n") failed();
  return out;
}

// Reads a block such as "|-", "  a", "", "  b": the header gives the chomping sign, each non-empty
// line loses its two spaces of indentation, and the result is "a", an empty line and "b" with no
// final newline.
std::string readLiteral(std::string_view s) {
  const size_t headerEnd = s.find('\n');
  const std::string_view header = s.substr(1, headerEnd - 1);
  char chomp = ' ';
  for (char c : header) {
    if (c == '-' || c == '+') {
      // '-' drops all final newlines, '+' keeps them, and no sign leaves one. The digit 2 is the
      // only indentation width accepted.
      chomp = c;
    } else if (c != '2') {
      failed();
    }
  }
  std::string content;
  size_t pos = headerEnd + 1;
  while (pos < s.size()) {
    const size_t end = s.find('\n', pos);
    if (end == std::string_view::npos) failed();
    std::string_view line = s.substr(pos, end - pos);
    if (!line.empty()) {
      if (line.substr(0, 2) != "  ") failed();
      line.remove_prefix(2);
    }
    content.append(line).append("\n");
    pos = end + 1;
  }
  if (chomp == '+') return content;
  while (!content.empty() && content.back() == '\n') content.pop_back();
  if (chomp == ' ') content += '\n';
  return content;
}

// Refuses plain text that YAML would read differently: outer spaces would be trimmed, "a: b" would
// become a mapping, and " #" would start a comment.
void checkPlain(std::string_view v) {
  if (v.empty() || v.front() == ' ' || v.back() == ' ' || v.back() == ':') failed();
  if (std::string_view("#,[]{}&*!|>'\"%@`").find(v.front()) != std::string_view::npos) failed();
  // These three characters may open a plain scalar unless a space or the end follows: "-a" passes,
  // "-" and "- a" do not.
  if ((v.front() == '-' || v.front() == '?' || v.front() == ':') && (v.size() == 1 || v[1] == ' ')) failed();
  if (v.find(": ") != std::string_view::npos || v.find(" #") != std::string_view::npos) failed();
  if (v.find('\t') != std::string_view::npos) failed();
  if (dump::yaml::readsAsNonText(v)) failed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  dump::yaml::Entries entries;
  entries.push_back({"k", dump::yaml::Node::text(input)});
  const std::string out = dump::yaml::WriteYAML(dump::yaml::Node::mapping(std::move(entries)));
  if (out.substr(0, 3) != "k: " && out.substr(0, 3) != "k: ") failed();
  const std::string_view rest = std::string_view(out).substr(3);
  if (rest.empty() || out.back() != '\n') failed();
  std::string got;
  switch (rest.front()) {
    case '"': got = readDoubleQuoted(rest); break;
    case '\'': got = readSingleQuoted(rest); break;
    case '|': got = readLiteral(rest); break;
    default: {
      // Leaves out the newline that ends the entry, so that a newline still found is inside the
      // scalar.
      const std::string_view plain = rest.substr(0, rest.size() - 1);
      if (plain.find('\n') != std::string_view::npos) failed();
      checkPlain(plain);
      got = std::string(plain);
    }
  }
  if (got != validUTF8(input)) failed();
  return 0;
}
