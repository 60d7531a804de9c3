// JSON text: a value type for free JSON, a reader and a writer.
//
// Reading keeps object members in document order, duplicates included, so
// that record decoding can match keys itself; numbers keep their double and,
// when the token was an integer without fraction or exponent that fits in
// int64, that integer too. Writing always puts object keys in ascending byte
// order with the later of two duplicate keys winning, whatever order the
// members are stored in. The reader takes its text from a
// buffer::PaddedBuffer, whose padding lets its scanner load whole vector
// registers up to the end; parse() copies other text into one.
//
// One concern per file, this header declaring what the others use:
//   json_value.cpp     Value, the owned tree of free JSON, and normalize()
//   json_order.hpp     the ascending key order shared by normalize() and the
//                      writer
//   json_scan.hpp      the byte scanner: runs of string bytes that need no
//                      attention, many bytes at a time
//   json_parser.hpp/.cpp  the token-level reader behind Document and
//                      StreamReader, with the fault texts
//   json_document.cpp  Document (one flat array of nodes), toValue(), parse()
//   json_stream.cpp    StreamReader, a document a piece at a time
//   json_number.hpp/.cpp  numbers: the double of a number token, and the
//                      shortest text of a double
//   json_writer.cpp    Writer, appendQuoted(), toCompact(), toIndented()
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/error.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json {

class Value;
struct Member;
class Document;
class Ref;
namespace detail {
class Parser;
struct Node;
}
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Kind { null, boolean, number, string, array, object };

// "null", "boolean", "number", "string", "array" or "object", as messages
// name the kind of a value.
const char* kindName(Kind kind);

// The fault of writing a number JSON cannot hold (NaN or an infinity).
inline constexpr std::string_view kUnsupportedNumber = "json: unsupported value: NaN or infinite number";

// A JSON number: always a double; `isInteger` when it was read from an
// integer token within int64 range (or made with Value::integer).
struct Number {
  double value = 0;
  int64_t integer = 0;
  bool isInteger = false;
};

class Value {
 public:
  // Constructors are defined below Member, where every alternative is complete.
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  Value(double d);
  Value(int i);
  Value(std::string s);
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);
  Value(Number n);
  static Value integer(int64_t i);
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  // Frees nested arrays and objects without recursing once per level, so a
  // deeply nested document cannot exhaust the stack.
  ~Value();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isNumber() const { return kind() == Kind::number; }
  bool isString() const { return kind() == Kind::string; }
  bool isArray() const { return kind() == Kind::array; }
  bool isObject() const { return kind() == Kind::object; }

  bool asBool() const { return std::get<bool>(v_); }
  const Number& asNumber() const { return std::get<Number>(v_); }
  double asDouble() const { return std::get<Number>(v_).value; }
  const std::string& asString() const { return std::get<std::string>(v_); }
  std::string& asString() { return std::get<std::string>(v_); }
  const Array& asArray() const { return std::get<Array>(v_); }
  Array& asArray() { return std::get<Array>(v_); }
  const Object& asObject() const { return std::get<Object>(v_); }
  Object& asObject() { return std::get<Object>(v_); }

  // The value of the last member named exactly `key`, or nullptr (also when
  // this is not an object).
  const Value* find(std::string_view key) const;
  // Sets member `key` of an object (replacing every member of that name).
  Value& set(std::string key, Value v);

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend Value toValue(Ref r);  // builds values in place
  void releaseNested();
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(double d) : v_(Number{d, 0, false}) {}
inline Value::Value(int i) : Value(integer(i)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}
inline Value::Value(Number n) : v_(n) {}
inline Value Value::integer(int64_t i) { return Value(Number{static_cast<double>(i), i, true}); }
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() {
  if (v_.index() >= 4) releaseNested();
}

// Deepest nesting of arrays and objects that the reader accepts.
inline constexpr int kMaxDepth = 2000;

namespace detail {
// One value of a Document. `head` holds the tag (low 4 bits), flags (next 4)
// and, above them, a string's length or a container's number of elements or
// members. A container is followed by its members (key, then value) or
// elements, `span` nodes in all.
struct Node {
  uint64_t head;
  union {
    const char* text;
    double number;
    int64_t integer;
    uint64_t span;
  };
};
}  // namespace detail

// An object member inside a Document.
struct MemberRef;

// A value inside a Document: a view that stays valid while the document
// and the text it was read from live, until the document reads again.
class Ref {
 public:
  explicit Ref(const detail::Node* n) : n_(n) {}

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }
  bool isObject() const { return kind() == Kind::object; }
  bool isArray() const { return kind() == Kind::array; }
  bool asBool() const;
  Number asNumber() const;
  std::string_view asString() const { return {n_->text, static_cast<size_t>(n_->head >> 8)}; }
  double asDouble() const { return asNumber().value; }
  // Elements of an array, members of an object.
  size_t size() const { return static_cast<size_t>(n_->head >> 8); }

  class ElementIterator;
  class MemberIterator;
  template <class It>
  struct Range {
    It b, e;
    It begin() const { return b; }
    It end() const { return e; }
  };
  // An array's elements, an object's members, in document order.
  Range<ElementIterator> elements() const;
  Range<MemberIterator> members() const;

  // The node after this value and everything inside it.
  const detail::Node* after() const;
  const detail::Node* node() const { return n_; }

 private:
  const detail::Node* n_;
};

struct MemberRef {
  std::string_view key;
  Ref value;
};

class Ref::ElementIterator {
 public:
  explicit ElementIterator(const detail::Node* n) : n_(n) {}
  Ref operator*() const { return Ref(n_); }
  ElementIterator& operator++() {
    n_ = Ref(n_).after();
    return *this;
  }
  bool operator==(const ElementIterator& o) const { return n_ == o.n_; }

 private:
  const detail::Node* n_;
};

class Ref::MemberIterator {
 public:
  explicit MemberIterator(const detail::Node* n) : n_(n) {}
  MemberRef operator*() const { return {Ref(n_).asString(), Ref(n_ + 1)}; }
  MemberIterator& operator++() {
    n_ = Ref(n_ + 1).after();
    return *this;
  }
  bool operator==(const MemberIterator& o) const { return n_ == o.n_; }

 private:
  const detail::Node* n_;
};

// A document read in one go onto one flat array of nodes: no container or
// string of its own per value. Strings that need no decoding are views into
// the text read, which must outlive the document's use; the others are
// decoded into the document. Reading again reuses the room.
class Document {
 public:
  // Reads exactly one JSON value, by the rules and with the fault texts of
  // parse().
  Status read(buffer::PaddedView text);
  Status read(buffer::PaddedBuffer&&) = delete;  // the views would outlive the text
  Ref root() const { return Ref(nodes_.data()); }

 private:
  friend class detail::Parser;  // fills the nodes
  void clear() {
    nodes_.clear();
    decoded_.clear();
    fixups_.clear();
  }
  // Points decoded strings into decoded_, which no longer moves.
  void finish();
  std::vector<detail::Node> nodes_;
  std::string decoded_;         // decoded strings, back to back
  std::vector<size_t> fixups_;  // nodes whose text is an offset into decoded_
};

// An owned copy of a document's value.
Value toValue(Ref r);

namespace detail {
// What a Node holds: the low byte of its head.
enum Tag : uint64_t {
  nullTag,
  falseTag,
  trueTag,
  doubleTag,
  integerTag,
  negativeZeroTag,
  stringTag,
  arrayTag,
  objectTag
};
inline constexpr uint64_t kTagMask = 0xFF;
inline constexpr int kSizeShift = 8;
}  // namespace detail

inline Kind Ref::kind() const {
  static constexpr Kind kKinds[] = {Kind::null,   Kind::boolean, Kind::boolean, Kind::number, Kind::number,
                                    Kind::number, Kind::string,  Kind::array,   Kind::object};
  return kKinds[n_->head & detail::kTagMask];
}
inline bool Ref::asBool() const { return (n_->head & detail::kTagMask) == detail::trueTag; }
inline Number Ref::asNumber() const {
  switch (n_->head & detail::kTagMask) {
    case detail::integerTag: return Number{static_cast<double>(n_->integer), n_->integer, true};
    case detail::negativeZeroTag: return Number{-0.0, 0, true};  // "-0" keeps its sign as a double
    default: return Number{n_->number, 0, false};
  }
}
inline const detail::Node* Ref::after() const {
  return (n_->head & detail::kTagMask) >= detail::arrayTag ? n_ + 1 + n_->span : n_ + 1;
}
inline Ref::Range<Ref::ElementIterator> Ref::elements() const {
  return {ElementIterator(n_ + 1), ElementIterator(after())};
}
inline Ref::Range<Ref::MemberIterator> Ref::members() const {
  return {MemberIterator(n_ + 1), MemberIterator(after())};
}

// Reads exactly one JSON value; only space, tab, CR and LF may surround it.
// Invalid UTF-8 and lone surrogate escapes become U+FFFD. A number too large
// for a double, nesting deeper than kMaxDepth, or anything after the value is
// an error whose text describes the fault; the text of a syntax fault ends
// with its place, " at line L, column C" (both counted from 1, columns in
// characters).
Result<Value> parse(buffer::PaddedView text);
// The same for text in no padded buffer, which it copies into one.
Result<Value> parse(std::string_view text);

// Reads one document a piece at a time, for documents too large to hold as
// one tree: an object member by member and an array element by element, each
// member value or element read whole or entered in turn. The caller follows
// the document's shape (nextKey only inside objects, nextElement only inside
// arrays). Faults have the same texts as those of parse().
class StreamReader {
 public:
  // Reads `text` from `offset` on (fault texts count lines and columns from
  // the start of the text).
  explicit StreamReader(buffer::PaddedView text, size_t offset = 0);
  StreamReader(buffer::PaddedBuffer&&, size_t = 0) = delete;  // the reader keeps a view
  ~StreamReader();

  // The first byte of the next value, white space skipped.
  Result<char> peek();
  // Enters the object or array that comes next.
  Status enter();
  // In an object: the next member's key (its value comes next), or nullopt
  // when the object ends, which leaves it.
  Result<std::optional<std::string>> nextKey();
  // In an array: true when another element comes next, false when the array
  // ends, which leaves it.
  Result<bool> nextElement();
  // The next value, whole.
  Result<Value> value();
  // The next value, whole, into `doc`.
  Status value(Document& doc);
  // Reads past the next value, with the faults value() would find.
  Status skip();
  // The offset in the text of the next byte to read.
  size_t offset() const;
  // Succeeds when only white space is left after the document.
  Status end();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Free JSON in canonical form: object members sorted by key, the later of
// duplicates kept, recursively. The writer does not need it; it makes
// look-ups and equality behave as for a map.
void normalize(Value& v);

// Streaming writer used by free values and records alike. Compact (no white
// space) or indented (2 blanks per level, one blank after colons). Strings
// take the short escapes (\" \\ \b \f \n \r \t); every other control
// character, C0, DEL and C1 (U+0080-U+009F) alike, and <, >, &, U+2028 and
// U+2029 are written as \u and four lower-case hex digits, invalid UTF-8 as
// \ufffd. What a reader decodes is the text given.
class Writer {
 public:
  enum class Style { compact, indented };
  Writer(std::string& out, Style style) : out_(out), style_(style) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);  // inside an object, before each value
  void null();
  void boolean(bool b);
  void integer(int64_t i);
  void number(double d);  // NaN and infinities make the writer fail
  void string(std::string_view s);
  void value(const Value& v);
  // A document's value, object keys in ascending byte order with the later
  // of duplicates kept, as for a normalized Value.
  void value(Ref v);

  // False after a value that JSON cannot hold (NaN, infinity).
  bool ok() const { return ok_; }

 private:
  // Writes what goes before a value (a comma, a line break and indentation,
  // or nothing after a key) at p, and returns the end; separatorRoom() is the
  // most it writes.
  char* separator(char* p);
  size_t separatorRoom() const { return 2 + 2 * static_cast<size_t>(depth_); }
  // A container's opening and closing bracket.
  void open(char bracket);
  void close(char bracket);
  std::string& out_;
  Style style_;
  // Room for putting a document's keys in order, one per nesting depth.
  std::vector<std::vector<MemberRef>> orders_;
  int depth_ = 0;
  bool ok_ = true;
  bool first_ = true;     // no element written yet in the current container
  bool afterKey_ = false;
};

// The whole value as text. Fails only for NaN or infinite numbers.
Result<std::string> toCompact(const Value& v);
Result<std::string> toIndented(const Value& v);

// The length of v's compact text when no character needs an escape: a size
// to reserve before writing a large body.
size_t compactSizeHint(const Value& v);

// Appends `s` as a JSON string literal (quotes included).
void appendQuoted(std::string& out, std::string_view s);
// Appends the shortest form of a finite double that reads back as the same
// double: its shortest digits, in plain notation for magnitudes in
// [1e-6, 1e21) (padded with zeros before the decimal point where the digits
// stop short of it: 1152921504606847000 for 2^60+1), exponent form otherwise
// (1e+21, 1e-7).
void appendNumber(std::string& out, double d);
// The same into `out`, which has room for kMaxNumberChars; returns the end.
inline constexpr size_t kMaxNumberChars = 32;
char* formatNumber(char* out, double d);

}  // namespace parlora::json
