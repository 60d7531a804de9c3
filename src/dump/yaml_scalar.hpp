// How the YAML writer writes a text: the rules that choose plain, single-
// quoted, double-quoted or literal block style, so that every reader, YAML
// 1.1 and 1.2 alike, reads back the same text; and the form of doubles.
#pragma once

#include <string>
#include <string_view>

namespace parlora::dump::yaml {

// How a text is written as a scalar.
enum class Style { plain, singleQuoted, doubleQuoted, literal };
Style chooseStyle(std::string_view text);

// True when the text, written plain, would read as something other than a
// text: null, a flag (yes/no/on/off words included), a number in any YAML
// form (and the digit-less look-alikes some readers fail on, such as ._ or
// -_), a base-60 number, a date or date-time, or the merge/value keys.
bool readsAsNonText(std::string_view text);

// The shortest form of a double in YAML: 42, 0.25, 1e+06, .inf, -.inf, .nan.
std::string formatDouble(double d);

// `s` with U+FFFD in place of each byte that is not valid UTF-8.
std::string validUTF8(std::string_view s);

// Appends the valid UTF-8 text `s` in the style chooseStyle gives it; the
// lines of a literal block are indented by `indent` blanks. The caller ends
// the line: a literal block ends with a line break only when `s` does.
void appendText(std::string& out, std::string_view s, int indent);

// A key that cannot be a simple key: it spans lines or is too long for
// readers that limit simple keys. It is written after "? ".
bool isComplexKey(std::string_view key);

}  // namespace parlora::dump::yaml
