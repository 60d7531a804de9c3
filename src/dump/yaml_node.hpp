// The value tree that the YAML writer (dump/yaml.hpp) writes: nulls, flags,
// integers, doubles, texts, sequences, mappings with text keys and records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
  // The alternatives of v_ in their order, named as the factories below.
  enum class Kind { null, boolean, integer, number, text, sequence, mapping, record };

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

}  // namespace parlora::dump::yaml
