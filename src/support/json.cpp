#include "support/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "support/text.hpp"

namespace parlora::json {

// ---------------------------------------------------------------- Value

const Value* Value::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  const Object& obj = asObject();
  for (auto it = obj.rbegin(); it != obj.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

Value& Value::set(std::string key, Value v) {
  if (!isObject()) v_ = Object{};
  Object& obj = asObject();
  std::erase_if(obj, [&](const Member& m) { return m.key == key; });
  auto pos = std::lower_bound(obj.begin(), obj.end(), key,
                              [](const Member& m, const std::string& k) { return m.key < k; });
  return obj.insert(pos, Member{std::move(key), std::move(v)})->value;
}

namespace {

bool isNonEmptyContainer(const Value& v) {
  return (v.isArray() && !v.asArray().empty()) || (v.isObject() && !v.asObject().empty());
}

// Moves the non-empty containers among v's children to `pending`.
void detachNested(Value& v, std::vector<Value>& pending) {
  if (v.isArray()) {
    for (Value& e : v.asArray()) {
      if (isNonEmptyContainer(e)) pending.push_back(std::move(e));
    }
  } else if (v.isObject()) {
    for (Member& m : v.asObject()) {
      if (isNonEmptyContainer(m.value)) pending.push_back(std::move(m.value));
    }
  }
}

}  // namespace

void Value::releaseNested() {
  std::vector<Value> pending;
  detachNested(*this, pending);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    detachNested(v, pending);
  }  // each v goes with only flat children left
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::Number: return a.asDouble() == b.asDouble();
    case Kind::String: return a.asString() == b.asString();
    case Kind::Array: return a.asArray() == b.asArray();
    case Kind::Object: {
      const Object& x = a.asObject();
      const Object& y = b.asObject();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const Member& m, const Member& n) { return m.key == n.key && m.value == n.value; });
    }
  }
  return false;
}

namespace {

bool isStrictlySorted(const Object& obj) {
  for (size_t i = 1; i < obj.size(); ++i) {
    if (!(obj[i - 1].key < obj[i].key)) return false;
  }
  return true;
}

// Indices of the members to write, in key order, the last of duplicates.
std::vector<size_t> canonicalOrder(const Object& obj) {
  std::vector<size_t> idx(obj.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return obj[a].key < obj[b].key; });
  std::vector<size_t> out;
  out.reserve(idx.size());
  for (size_t i = 0; i < idx.size(); ++i) {
    if (i + 1 < idx.size() && obj[idx[i]].key == obj[idx[i + 1]].key) continue;
    out.push_back(idx[i]);
  }
  return out;
}

}  // namespace

void normalize(Value& v) {
  if (v.isArray()) {
    for (Value& e : v.asArray()) normalize(e);
    return;
  }
  if (!v.isObject()) return;
  Object& obj = v.asObject();
  for (Member& m : obj) normalize(m.value);
  if (isStrictlySorted(obj)) return;
  Object sorted;
  sorted.reserve(obj.size());
  for (size_t i : canonicalOrder(obj)) sorted.push_back(std::move(obj[i]));
  obj = std::move(sorted);
}

// ---------------------------------------------------------------- Reader

namespace {

// Bytes that end a run of plain string characters: for reading, the quote,
// the backslash, controls and non-ASCII; for writing also <, > and &.
struct ByteClasses {
  bool readStop[256] = {};
  bool writeStop[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      readStop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
      writeStop[c] = readStop[c] || c == '<' || c == '>' || c == '&';
    }
  }
};
constexpr ByteClasses kBytes;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace detail {

// Values are read straight into the places they take in their parents.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // The whole text as one value.
  Result<Value> run();
  // One value starting at pos_ (white space before it skipped), nested
  // `depth` levels deep in its document; pos_ ends just past it.
  Result<Value> value(int depth);

  // Token-level steps shared with StreamReader.
  void skipWhite() {
    while (pos_ < s_.size() && isWhite(s_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  std::unexpected<Error> unexpected(std::string_view context) const;
  std::unexpected<Error> endOfInput() const { return fail("unexpected end of JSON input"); }
  // The string literal at pos_ (at its opening quote), decoded into `out`.
  Status string(std::string& out);
  // An object key and its colon (white space before each skipped).
  Status key(std::string& out);
  std::string_view s_;
  size_t pos_ = 0;

 private:
  // An open container. Its members (or elements) collect on the shared
  // scratch stacks from `start` on and move into an exactly sized vector
  // when it closes, so no container is ever regrown.
  // Inside an object the member being read already stands last on the
  // members_ stack, its key set and its value still to come.
  struct Frame {
    bool isObject;
    size_t start;
  };
  Value close(std::vector<Frame>& stack);

  std::vector<Member> members_;
  std::vector<Value> elements_;

  static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  Status scalar(Value& out);
  Status number(Value& out);
  Status literal(std::string_view word);
  Status escape(std::string& out);
};

std::unexpected<Error> Parser::unexpected(std::string_view context) const {
  if (atEnd()) return endOfInput();
  const text::Rune r = text::decodeRune(s_, pos_);
  return fail("invalid character " + text::quoteRune(r.cp) + " " + std::string(context));
}

Status Parser::literal(std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (pos_ >= s_.size()) return endOfInput();
    if (s_[pos_] != word[i]) return unexpected("in literal " + std::string(word) + " (expecting " +
                                               text::quoteRune(static_cast<unsigned char>(word[i])) + ")");
    ++pos_;
  }
  return {};
}

Status Parser::string(std::string& out) {
  ++pos_;  // opening quote
  // Most strings hold no escapes and no non-ASCII text: take them whole.
  size_t plain = pos_;
  while (plain < s_.size() && !kBytes.readStop[static_cast<unsigned char>(s_[plain])]) ++plain;
  if (plain < s_.size() && s_[plain] == '"') {
    out.assign(s_.data() + pos_, plain - pos_);
    pos_ = plain + 1;
    return {};
  }
  while (true) {
    // Copy the longest run of plain ASCII characters at once.
    size_t run = pos_;
    while (run < s_.size() && !kBytes.readStop[static_cast<unsigned char>(s_[run])]) ++run;
    out.append(s_.data() + pos_, run - pos_);
    pos_ = run;
    if (atEnd()) return endOfInput();
    const unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) return unexpected("in string literal");
    if (c >= 0x80) {
      const text::Rune r = text::decodeRune(s_, pos_);
      if (r.valid) {
        out.append(s_.data() + pos_, r.len);
      } else {
        text::appendRune(out, text::kReplacement);
      }
      pos_ += r.len;
      continue;
    }
    if (Status s = escape(out); !s) return s;
  }
}

// The backslash escape at pos_, decoded onto `out`.
Status Parser::escape(std::string& out) {
  ++pos_;
  if (atEnd()) return endOfInput();
  const char e = s_[pos_++];
  switch (e) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default:
      --pos_;
      return unexpected("in string escape code");
  }
  auto readHex4 = [&](char32_t& v) -> Status {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      if (atEnd()) return endOfInput();
      const int h = hexValue(s_[pos_]);
      if (h < 0) return unexpected("in \\u hexadecimal character escape");
      v = v * 16 + static_cast<char32_t>(h);
      ++pos_;
    }
    return {};
  };
  char32_t cp = 0;
  if (Status st = readHex4(cp); !st) return st;
  if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
    // A high surrogate followed by another escape: a pair when it is a low surrogate.
    const size_t save = pos_;
    pos_ += 2;
    char32_t lo = 0;
    if (Status st = readHex4(lo); !st) return st;
    if (lo >= 0xDC00 && lo < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    } else {
      pos_ = save;  // the second escape is decoded on its own
      cp = text::kReplacement;
    }
  } else if (cp >= 0xD800 && cp < 0xE000) {
    cp = text::kReplacement;
  }
  text::appendRune(out, cp);
  return {};
}

Status Parser::number(Value& out) {
  const size_t start = pos_;
  bool integral = true;
  if (s_[pos_] == '-') ++pos_;
  if (atEnd()) return endOfInput();
  if (s_[pos_] == '0') {
    ++pos_;
  } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
    while (pos_ < s_.size() && isDigitChar(s_[pos_])) ++pos_;
  } else {
    return unexpected("in numeric literal");
  }
  if (pos_ < s_.size() && s_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (atEnd()) return endOfInput();
    if (!isDigitChar(s_[pos_])) return unexpected("after decimal point in numeric literal");
    while (pos_ < s_.size() && isDigitChar(s_[pos_])) ++pos_;
  }
  if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (atEnd()) return endOfInput();
    if (!isDigitChar(s_[pos_])) return unexpected("in exponent of numeric literal");
    while (pos_ < s_.size() && isDigitChar(s_[pos_])) ++pos_;
  }
  const char* first = s_.data() + start;
  const char* last = s_.data() + pos_;
  Number& n = out.v_.emplace<Number>();
  if (integral) {
    int64_t i = 0;
    auto [p, ec] = std::from_chars(first, last, i);
    if (ec == std::errc() && p == last) {
      n.integer = i;
      n.isInteger = true;
      n.value = static_cast<double>(i);
      if (i == 0 && *first == '-') n.value = -0.0;  // "-0" keeps its sign as a double
      return {};
    }
  }
  auto [p, ec] = std::from_chars(first, last, n.value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; strtod tells them apart.
    const std::string token(first, last);
    n.value = std::strtod(token.c_str(), nullptr);
    if (std::isinf(n.value)) return fail("number " + token + " is out of range");
  } else if (ec != std::errc() || p != last) {
    return fail("invalid number " + std::string(first, last));
  }
  return {};
}

Status Parser::scalar(Value& out) {
  switch (s_[pos_]) {
    case '"': return string(out.v_.emplace<std::string>());
    case 't': out.v_ = true; return literal("true");
    case 'f': out.v_ = false; return literal("false");
    case 'n': return literal("null");
    default:
      if (s_[pos_] == '-' || isDigitChar(s_[pos_])) return number(out);
      return unexpected("looking for beginning of value");
  }
}

Value Parser::close(std::vector<Frame>& stack) {
  const Frame& top = stack.back();
  Value v;
  if (top.isObject) {
    v.v_.emplace<Object>(std::make_move_iterator(members_.begin() + static_cast<ptrdiff_t>(top.start)),
                         std::make_move_iterator(members_.end()));
    members_.resize(top.start);
  } else {
    v.v_.emplace<Array>(std::make_move_iterator(elements_.begin() + static_cast<ptrdiff_t>(top.start)),
                        std::make_move_iterator(elements_.end()));
    elements_.resize(top.start);
  }
  stack.pop_back();
  return v;
}

Status Parser::key(std::string& out) {
  skipWhite();
  if (atEnd()) return endOfInput();
  if (s_[pos_] != '"') return unexpected("looking for beginning of object key string");
  if (Status s = string(out); !s) return s;
  skipWhite();
  if (atEnd()) return endOfInput();
  if (s_[pos_] != ':') return unexpected("after object key");
  ++pos_;
  return {};
}

Result<Value> Parser::run() {
  Result<Value> v = value(0);
  if (!v) return v;
  skipWhite();
  if (!atEnd()) return unexpected("after top-level value");
  return v;
}

Result<Value> Parser::value(int depth) {
  std::vector<Frame> stack;
  Value root;
  // Where the value about to be read goes: the root, the member whose key
  // was just read, or a new element.
  auto slot = [&]() -> Value& {
    if (stack.empty()) return root;
    if (stack.back().isObject) return members_.back().value;
    return elements_.emplace_back();
  };
  while (true) {
    // Read one value, or the start of a container.
    skipWhite();
    if (atEnd()) return endOfInput();
    const char c = s_[pos_];
    if (c == '[' || c == '{') {
      if (stack.size() + static_cast<size_t>(depth) >= static_cast<size_t>(kMaxDepth)) {
        return fail("exceeded max depth");
      }
      ++pos_;
      const bool isObject = c == '{';
      stack.push_back(Frame{isObject, isObject ? members_.size() : elements_.size()});
      skipWhite();
      if (atEnd()) return endOfInput();
      if (s_[pos_] != (isObject ? '}' : ']')) {
        if (isObject) {
          if (Status st = key(members_.emplace_back().key); !st) return fail(st.error());
        }
        continue;  // read the first member or element
      }
      ++pos_;
      Value empty = close(stack);
      slot() = std::move(empty);
    } else if (Status st = scalar(slot()); !st) {
      return fail(st.error());
    }
    // Close the containers that end here.
    while (true) {
      if (stack.empty()) return root;
      const Frame& top = stack.back();
      skipWhite();
      if (atEnd()) return endOfInput();
      const char next = s_[pos_];
      if (next == ',') {
        ++pos_;
        if (top.isObject) {
          if (Status st = key(members_.emplace_back().key); !st) return fail(st.error());
        }
        break;  // read the next value
      }
      if (next != (top.isObject ? '}' : ']')) {
        return unexpected(top.isObject ? "after object key:value pair" : "after array element");
      }
      ++pos_;
      Value finished = close(stack);
      slot() = std::move(finished);
    }
  }
}

}  // namespace detail

Result<Value> parse(std::string_view text) { return detail::Parser(text).run(); }

// ---------------------------------------------------------------- StreamReader

struct StreamReader::Impl {
  explicit Impl(std::string_view text) : parser(text) {}
  struct Frame {
    bool isObject;
    bool first = true;  // no member or element read yet
  };
  detail::Parser parser;
  std::vector<Frame> frames;
};

StreamReader::StreamReader(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
StreamReader::~StreamReader() = default;

Result<char> StreamReader::peek() {
  detail::Parser& p = impl_->parser;
  p.skipWhite();
  if (p.atEnd()) return p.endOfInput();
  return p.s_[p.pos_];
}

Status StreamReader::enter() {
  Result<char> c = peek();
  if (!c) return fail(c.error());
  if (*c != '{' && *c != '[') return impl_->parser.unexpected("looking for beginning of value");
  if (impl_->frames.size() >= static_cast<size_t>(kMaxDepth)) return fail("exceeded max depth");
  impl_->frames.push_back(Impl::Frame{*c == '{'});
  ++impl_->parser.pos_;
  return {};
}

Result<std::optional<std::string>> StreamReader::nextKey() {
  detail::Parser& p = impl_->parser;
  Impl::Frame& top = impl_->frames.back();
  p.skipWhite();
  if (p.atEnd()) return p.endOfInput();
  if (p.s_[p.pos_] == '}') {
    ++p.pos_;
    impl_->frames.pop_back();
    return std::nullopt;
  }
  if (!top.first) {
    if (p.s_[p.pos_] != ',') return p.unexpected("after object key:value pair");
    ++p.pos_;
  }
  top.first = false;
  std::string key;
  if (Status s = p.key(key); !s) return fail(s.error());
  return std::optional<std::string>(std::move(key));
}

Result<bool> StreamReader::nextElement() {
  detail::Parser& p = impl_->parser;
  Impl::Frame& top = impl_->frames.back();
  p.skipWhite();
  if (p.atEnd()) return p.endOfInput();
  if (p.s_[p.pos_] == ']') {
    ++p.pos_;
    impl_->frames.pop_back();
    return false;
  }
  if (!top.first) {
    if (p.s_[p.pos_] != ',') return p.unexpected("after array element");
    ++p.pos_;
  }
  top.first = false;
  return true;
}

Result<Value> StreamReader::value() {
  return impl_->parser.value(static_cast<int>(impl_->frames.size()));
}

Status StreamReader::end() {
  detail::Parser& p = impl_->parser;
  p.skipWhite();
  if (!p.atEnd()) return p.unexpected("after top-level value");
  return {};
}

// ---------------------------------------------------------------- Writer

namespace {

// The shortest digits of a finite, non-zero |d| and the decimal exponent of
// the first one: 1.2345678901234568e20 gives "12345678901234568" and 20.
struct Shortest {
  char digits[24];
  int count = 0;
  int exponent = 0;
};

Shortest shortestDigits(double a) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  Shortest s;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.count++] = *p;
  }
  ++p;  // 'e'
  const bool negative = *p == '-';
  int e = 0;
  for (++p; p < r.ptr; ++p) e = e * 10 + (*p - '0');
  s.exponent = negative ? -e : e;
  return s;
}

}  // namespace

char* formatNumber(char* out, double d) {
  // Whole numbers within 2^53 print as their integer digits, which are then
  // also their shortest digits.
  if (d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0 && !(d == 0 && std::signbit(d))) {
    return std::to_chars(out, out + 24, static_cast<int64_t>(d)).ptr;
  }
  if (std::signbit(d)) *out++ = '-';
  const double a = std::fabs(d);
  if (a == 0) {
    *out++ = '0';
    return out;
  }
  const Shortest s = shortestDigits(a);
  if (a < 1e-6 || a >= 1e21) {
    // 1e+21, 1.5e-7: no leading zeros in the exponent.
    *out++ = s.digits[0];
    if (s.count > 1) {
      *out++ = '.';
      out = std::copy(s.digits + 1, s.digits + s.count, out);
    }
    *out++ = 'e';
    *out++ = s.exponent < 0 ? '-' : '+';
    return std::to_chars(out, out + 8, s.exponent < 0 ? -s.exponent : s.exponent).ptr;
  }
  // Plain: the shortest digits, padded with zeros where they stop short of
  // the decimal point (123456789012345680000, never the exact 123456789012345683968).
  if (s.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -s.exponent - 1, '0');
    return std::copy(s.digits, s.digits + s.count, out);
  }
  const int whole = s.exponent + 1;
  if (s.count <= whole) {
    out = std::copy(s.digits, s.digits + s.count, out);
    return std::fill_n(out, whole - s.count, '0');
  }
  out = std::copy(s.digits, s.digits + whole, out);
  *out++ = '.';
  return std::copy(s.digits + whole, s.digits + s.count, out);
}

void appendNumber(std::string& out, double d) {
  char buf[kMaxNumberChars];
  out.append(buf, formatNumber(buf, d));
}

void appendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && !kBytes.writeStop[static_cast<unsigned char>(s[run])]) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const text::Rune r = text::decodeRune(s, i);
      if (!r.valid) {
        out += "\\ufffd";
      } else if (r.cp == 0x2028 || r.cp == 0x2029) {
        out += r.cp == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.data() + i, r.len);
      }
      i += r.len;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
}

void Writer::newline() {
  out_ += '\n';
  out_.append(static_cast<size_t>(depth_) * 2, ' ');
}

void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) out_ += ',';
  if (style_ == Style::Indented) newline();
  first_ = false;
}

void Writer::beginObject() {
  beforeValue();
  out_ += '{';
  ++depth_;
  first_ = true;
}

void Writer::endObject() {
  --depth_;
  if (!first_ && style_ == Style::Indented) newline();
  out_ += '}';
  first_ = false;
}

void Writer::beginArray() {
  beforeValue();
  out_ += '[';
  ++depth_;
  first_ = true;
}

void Writer::endArray() {
  --depth_;
  if (!first_ && style_ == Style::Indented) newline();
  out_ += ']';
  first_ = false;
}

void Writer::key(std::string_view k) {
  beforeValue();
  appendQuoted(out_, k);
  out_ += style_ == Style::Indented ? ": " : ":";
  afterKey_ = true;
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

void Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::integer(int64_t i) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  beforeValue();
  if (!std::isfinite(d)) {
    ok_ = false;
    out_ += "null";
    return;
  }
  appendNumber(out_, d);
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendQuoted(out_, s);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: null(); return;
    case Kind::Bool: boolean(v.asBool()); return;
    case Kind::Number: number(v.asDouble()); return;
    case Kind::String: string(v.asString()); return;
    case Kind::Array:
      beginArray();
      for (const Value& e : v.asArray()) value(e);
      endArray();
      return;
    case Kind::Object: {
      const Object& obj = v.asObject();
      beginObject();
      if (isStrictlySorted(obj)) {
        for (const Member& m : obj) {
          key(m.key);
          value(m.value);
        }
      } else {
        for (size_t i : canonicalOrder(obj)) {
          key(obj[i].key);
          value(obj[i].value);
        }
      }
      endObject();
      return;
    }
  }
}

size_t compactSizeHint(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return 4;
    case Kind::Bool: return 5;
    case Kind::Number: return 24;
    case Kind::String: return v.asString().size() + 2;
    case Kind::Array: {
      size_t n = 2 + v.asArray().size();
      for (const Value& e : v.asArray()) n += compactSizeHint(e);
      return n;
    }
    case Kind::Object: {
      size_t n = 2 + v.asObject().size();
      for (const Member& m : v.asObject()) n += m.key.size() + 3 + compactSizeHint(m.value);
      return n;
    }
  }
  return 0;
}

namespace {
Result<std::string> render(const Value& v, Writer::Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  if (!w.ok()) return fail("json: unsupported value: NaN or infinity");
  return out;
}
}  // namespace

Result<std::string> toCompact(const Value& v) { return render(v, Writer::Style::Compact); }
Result<std::string> toIndented(const Value& v) { return render(v, Writer::Style::Indented); }

}  // namespace parlora::json
