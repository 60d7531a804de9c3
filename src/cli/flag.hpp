// Flags of the command framework: their value kinds, the conversion of a
// command-line word into a value, the texts a listing shows for them, and the
// typed handle through which a handler reads the flag it registered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace parlora::cli {

// Value kinds of flags. `list` reads each occurrence as one line of
// comma-separated fields; `array` keeps each occurrence whole.
enum class FlagKind { text, integer, boolean, list, array };

struct Flag {
  std::string name;  // without dashes
  char32_t shorthand = 0;  // one-letter form; only the help flag has one
  FlagKind kind = FlagKind::text;
  std::string usage;
  bool required = false;
  bool changed = false;  // given on the command line
  std::string defValue;  // the default as text: "", "0", "false" or "[]" for none

  // Current values (the default until the command line sets it); only the
  // member of the flag's kind is used.
  std::string text;
  int64_t integer = 0;
  bool boolean = false;
  std::vector<std::string> list;

  // Parses `value` by the flag's kind and stores it (lists append); the
  // error text is the conversion failure.
  Status set(std::string_view value);
  // The word shown after the flag name in listings: "string", "int",
  // "strings", "stringArray", or "" for booleans.
  std::string valueWord() const;
  // " (default ...)" from defValue, or "" when the default is empty, 0,
  // false or no list.
  std::string defaultPart() const;
  // The one-letter form as typed ("-h"), or "" when the flag has none.
  std::string shortForm() const;
};

// `flags` in ascending order of names, the order in which listings and
// messages name them.
std::vector<const Flag*> sortedByName(std::vector<const Flag*> flags);

class Command;

// A registered flag as its handler reads it: T is the value type of the
// flag's kind (std::string for text, int64_t, bool, or the list of texts for
// list and array flags). Only the Command that registers a flag makes its
// handle, so a handle's T always matches its flag's kind. The flag belongs to
// its command and outlives the handle.
template <class T>
class FlagRef {
 public:
  // The value after parsing (the default when the flag was not given).
  const T& operator*() const;
  const T* operator->() const { return &**this; }

  // Marks the flag required (checked before the handler runs).
  FlagRef required() const {
    flag_->required = true;
    return *this;
  }
  Flag& flag() const { return *flag_; }

 private:
  friend class Command;
  explicit FlagRef(Flag& flag) : flag_(&flag) {}
  Flag* flag_;
};

template <>
inline const std::string& FlagRef<std::string>::operator*() const {
  return flag_->text;
}
template <>
inline const int64_t& FlagRef<int64_t>::operator*() const {
  return flag_->integer;
}
template <>
inline const bool& FlagRef<bool>::operator*() const {
  return flag_->boolean;
}
template <>
inline const std::vector<std::string>& FlagRef<std::vector<std::string>>::operator*() const {
  return flag_->list;
}

// Conversions used by flag values.
// A signed 64-bit integer: sign, 0x/0o/0b or leading-0 octal prefixes,
// single underscores between digits and after a prefix.
Result<int64_t> parseInteger(std::string_view s);
// 1, t, T, TRUE, true, True and their false counterparts.
Result<bool> parseBool(std::string_view s);
// The first record of `s` as comma-separated fields ("" gives no field).
Result<std::vector<std::string>> parseCSVLine(std::string_view s);

}  // namespace parlora::cli
