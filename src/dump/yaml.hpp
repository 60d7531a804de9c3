// The YAML form of export files: a small value tree and a block-style writer.
//
// Mappings with text keys are written in natural key order; records are
// mappings written in the order their fields were given. Texts are written
// plain, single-quoted, double-quoted or as literal blocks so that every
// reader, YAML 1.1 and 1.2 alike, reads back the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/json.hpp"

namespace parlora::dump::yaml {

class Node;
struct Entry;
using Sequence = std::vector<Node>;
using Entries = std::vector<Entry>;

// A mapping with text keys, written in natural key order; of two entries
// with the same key the later one wins.
struct Mapping {
  Entries entries;
};
// A record: one entry per field, written in the given order.
struct Record {
  Entries fields;
};

class Node {
 public:
  // g++ 12 takes scoped enumerators for declarations that shadow the types
  // of the same name; they cannot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
  enum class Kind { Null, Bool, Integer, Double, Text, Sequence, Mapping, Record };
#pragma GCC diagnostic pop

  // Constructors and factories are defined below Entry, where every
  // alternative is a complete type.
  Node();  // null
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  // Frees nested values without recursion, however deep they go.
  ~Node();
  static Node null();
  static Node boolean(bool b);
  static Node integer(int64_t i);
  static Node number(double d);
  static Node text(std::string s);
  static Node sequence(Sequence items);
  static Node mapping(Entries entries);
  static Node record(Entries fields);

  // A text, or null when absent; a flag, or null when absent.
  static Node optText(const std::optional<std::string>& s);
  static Node optBool(const std::optional<bool>& b);
  // A free JSON value: numbers become doubles, objects mappings.
  static Node fromJSON(const json::Value& v);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool asBool() const { return std::get<bool>(v_); }
  int64_t asInteger() const { return std::get<int64_t>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const Sequence& asSequence() const { return std::get<Sequence>(v_); }
  const Mapping& asMapping() const { return std::get<Mapping>(v_); }
  const Record& asRecord() const { return std::get<Record>(v_); }

 private:
  // Moves the direct children out into `out`, leaving this node's
  // collection empty.
  void takeChildren(std::vector<Node>& out);

  template <class T>
  Node(std::in_place_t, T v);
  std::variant<std::monostate, bool, int64_t, double, std::string, Sequence, Mapping, Record> v_;
};

struct Entry {
  std::string key;
  Node value;
};

inline Node::Node() = default;
inline Node::Node(const Node&) = default;
inline Node::Node(Node&&) noexcept = default;
inline Node& Node::operator=(const Node&) = default;
inline Node& Node::operator=(Node&&) noexcept = default;
template <class T>
Node::Node(std::in_place_t, T v) : v_(std::in_place_type<T>, std::move(v)) {}
inline Node Node::null() { return Node(); }
inline Node Node::boolean(bool b) { return Node(std::in_place, b); }
inline Node Node::integer(int64_t i) { return Node(std::in_place, i); }
inline Node Node::number(double d) { return Node(std::in_place, d); }
inline Node Node::text(std::string s) { return Node(std::in_place, std::move(s)); }
inline Node Node::sequence(Sequence items) { return Node(std::in_place, std::move(items)); }
inline Node Node::mapping(Entries entries) { return Node(std::in_place, Mapping{std::move(entries)}); }
inline Node Node::record(Entries fields) { return Node(std::in_place, Record{std::move(fields)}); }
inline Node Node::optText(const std::optional<std::string>& s) { return s ? text(*s) : null(); }
inline Node Node::optBool(const std::optional<bool>& b) { return b ? boolean(*b) : null(); }

// Natural key order: digit runs compare as numbers (item9 < item10), letters
// by code point, and a letter sorts before a non-letter unless the common
// beginning ends in a digit (date_created < datecreated, a1b < a1_).
bool naturalLess(std::string_view a, std::string_view b);

// How a text is written as a scalar.
enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal };
Style chooseStyle(std::string_view text);

// True when the text, written plain, would read as something other than a
// text: null, a flag (yes/no/on/off words included), a number in any YAML
// form (and the digit-less look-alikes some readers fail on, such as ._ or
// -_), a base-60 number, a date or date-time, or the merge/value keys.
bool readsAsNonText(std::string_view text);

// The shortest form of a double in YAML: 42, 0.25, 1e+06, .inf, -.inf, .nan.
std::string formatDouble(double d);

// One YAML document (no "---"/"..." markers) with 2-space block indentation,
// ending in a line feed. Invalid UTF-8 in texts is written as U+FFFD.
std::string WriteYAML(const Node& node);

}  // namespace parlora::dump::yaml
