#include "support/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "support/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// a < b, deciding on the first bytes where they differ there, as keys mostly do.
bool keyBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

bool isStrictlySorted(const Object& obj) {
  for (size_t i = 1; i < obj.size(); ++i) {
    if (!keyBefore(obj[i - 1].key, obj[i].key)) return false;
  }
  return true;
}

// Sorts `items` by the key keyOf gives each, keeping only the last of equal
// keys. Stable: by insertion for the few members objects mostly have, which
// needs no buffer, and by std::stable_sort past that, so that an object of
// many keys out of order is not sorted in quadratic time.
template <class T, class KeyOf>
void sortKeepingLast(std::vector<T>& items, KeyOf keyOf) {
  const auto before = [&](const T& a, const T& b) { return keyBefore(keyOf(a), keyOf(b)); };
  if (items.size() <= 32) {
    for (size_t j = 1; j < items.size(); ++j) {
      for (size_t i = j; i > 0 && before(items[i], items[i - 1]); --i) std::swap(items[i], items[i - 1]);
    }
  } else {
    std::stable_sort(items.begin(), items.end(), before);
  }
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size() && keyOf(items[i]) == keyOf(items[i + 1])) continue;
    items[kept++] = items[i];
  }
  items.erase(items.begin() + static_cast<ptrdiff_t>(kept), items.end());
}

// Indices of the members to write, in key order, the last of duplicates.
std::vector<size_t> canonicalOrder(const Object& obj) {
  std::vector<size_t> idx(obj.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  sortKeepingLast(idx, [&](size_t i) -> std::string_view { return obj[i].key; });
  return idx;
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

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of w that equals b. Exact for the lowest such
// byte; bytes above it may show up falsely, so only the lowest counts.
constexpr uint64_t bytesEqual(uint64_t w, unsigned char b) {
  const uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// The high bit of each stop byte of w (exact for the lowest, as above).
template <bool Writing>
uint64_t stopBytes(uint64_t w) {
  uint64_t m = bytesEqual(w, '"') | bytesEqual(w, '\\') | ((w - kOnes * 0x20) & ~w & kHighs) | (w & kHighs);
  if constexpr (Writing) m |= bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&');
  return m;
}

#if defined(__SANITIZE_ADDRESS__)
#define PARLORA_CHECKS_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PARLORA_CHECKS_MEMORY 1
#endif
#endif

#if defined(__SSE2__)
// Sixteen bytes of c, loaded rather than built at each use.
template <char c>
__m128i splat() {
  alignas(16) static constexpr char kBytes16[16] = {c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kBytes16));
}
#endif

// plainRun() eight bytes and then one at a time, from `start`.
template <bool Writing>
[[gnu::noinline]] size_t plainRunSlowly(const char* p, size_t i, size_t n, size_t start) {
  if constexpr (std::endian::native == std::endian::little) {
    while (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (const uint64_t m = stopBytes<Writing>(w); m != 0) return i + static_cast<size_t>(std::countr_zero(m) >> 3);
      i += 8;
    }
    if (i < n && n - start >= 8) {
      // The last few bytes: the eight that end the text, of which those
      // before i were passed here and hold no stop byte (so none shows up
      // falsely).
      uint64_t w;
      std::memcpy(&w, p + n - 8, 8);
      const uint64_t m = stopBytes<Writing>(w);
      return m != 0 ? n - 8 + static_cast<size_t>(std::countr_zero(m) >> 3) : n;
    }
  }
  const bool* stop = Writing ? kBytes.writeStop : kBytes.readStop;
  while (i < n && !stop[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

// The index of the first stop byte of p[i, n), or n: many bytes at a time,
// since most text has long runs without one.
template <bool Writing>
inline size_t plainRun(const char* p, size_t i, size_t n) {
  const size_t start = i;
#if defined(__SSE2__)
  // Sixteen at a time. Compared as signed bytes, non-ASCII ones are below
  // the space too.
  while (i < n) {
    const size_t left = n - i;
    if (left < 16) {
#if defined(PARLORA_CHECKS_MEMORY)
      break;
#else
      // Fewer than sixteen left: sixteen are read all the same when they
      // lie within one page, which no read can fault on, and the bytes past
      // the end are not looked at. (Not under a memory checker, which would
      // rightly object to them.)
      if ((reinterpret_cast<uintptr_t>(p + i) & 4095) > 4096 - 16) break;
#endif
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat<'"'>()), _mm_cmpeq_epi8(v, splat<'\\'>())),
                             _mm_cmplt_epi8(v, splat<' '>()));
    if constexpr (Writing) {
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, splat<'<'>()),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, splat<'>'>()),
                                                    _mm_cmpeq_epi8(v, splat<'&'>()))));
    }
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m));
    if (left < 16) bits &= (1u << left) - 1;
    if (bits != 0) return i + static_cast<size_t>(std::countr_zero(bits));
    if (left <= 16) return n;
    i += 16;
  }
  if (i >= n) return n;
#endif
  return plainRunSlowly<Writing>(p, i, n, start);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

namespace detail {

// Reads values onto a Document's nodes, containers without recursion.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // The whole text as one value.
  Status run(Document& doc);
  // One value starting at pos_ (white space before it skipped), nested
  // `depth` levels deep in its document, into `doc` (emptied first); pos_
  // ends just past it.
  Status value(Document& doc, int depth);

  // Token-level steps shared with StreamReader.
  void skipWhite() {
    while (pos_ < s_.size() && isWhite(s_[pos_])) ++pos_;
  }
  bool atEnd() const { return pos_ >= s_.size(); }
  Unexpected<Error> unexpected(std::string_view context) const;
  Unexpected<Error> endOfInput() const { return fail("unexpected end of JSON input"); }
  // An object key and its colon (white space before each skipped), decoded
  // into `out`.
  Status key(std::string& out);
  // An owned copy of a document's value, each value made where it goes.
  static Value toValue(Ref root);
  std::string_view s_;
  size_t pos_ = 0;
  // False while values are only checked: nothing is kept, strings are not
  // decoded.
  bool keep_ = true;

 private:
  // An open container: its node, and the members or elements read so far.
  struct Frame {
    size_t node;
    uint64_t count;
    bool isObject;
  };
  std::vector<Frame> stack_;

  Node unkept_;       // where values go that are not kept
  std::string spare_;  // escapes decoded only to be checked

  static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  Node& push(Document& doc, uint64_t head) {
    if (!keep_) return unkept_;
    Node& n = doc.nodes_.emplace_back();
    n.head = head;
    return n;
  }
  Status skipString();
  void close(Document& doc);

  Status scalar(Document& doc);
  // An object key read by `readString` (at its opening quote), and the
  // colon after it; white space before each skipped.
  template <class ReadString>
  Status keyWith(ReadString readString);
  Status keyNode(Document& doc);
  // The string literal at pos_ (at its opening quote) as a node.
  Status string(Document& doc);
  // The rest of a string literal from pos_, decoded onto `out`.
  Status decodeRest(std::string& out);
  Status escape(std::string& out);
  Status number(Document& doc);
  Status literal(std::string_view word);
};

Unexpected<Error> Parser::unexpected(std::string_view context) const {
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

// A string literal read only for its faults: the bytes of non-ASCII text
// never make one (bad ones are replaced), so they are passed one by one.
Status Parser::skipString() {
  const char* p = s_.data();
  size_t i = pos_ + 1;
  while (true) {
    i = plainRun<false>(p, i, s_.size());
    pos_ = i;
    if (atEnd()) return endOfInput();
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"') {
      pos_ = i + 1;
      return {};
    }
    if (c >= 0x80) {
      ++i;
      continue;
    }
    if (c < 0x20) return unexpected("in string literal");
    spare_.clear();
    PARLORA_TRY(escape(spare_));
    i = pos_;
  }
}

Status Parser::string(Document& doc) {
  if (!keep_) return skipString();
  const char* p = s_.data();
  const size_t start = ++pos_;  // past the opening quote
  // Most strings need no decoding: plain ASCII and valid UTF-8 up to the
  // closing quote stay where they are in the text.
  size_t i = start;
  while (true) {
    i = plainRun<false>(p, i, s_.size());
    if (i >= s_.size()) break;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"') {
      push(doc, kString | (static_cast<uint64_t>(i - start) << kSizeShift)).text = p + start;
      pos_ = i + 1;
      return {};
    }
    if (c < 0x80) break;
    // Two-byte characters (most accented letters) checked here; longer
    // ones by the UTF-8 decoder.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s_.size() && (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    const text::Rune r = text::decodeRune(s_, i);
    if (!r.valid) break;
    i += r.len;
  }
  // An escape, a control character or invalid UTF-8 (or the end): decoded.
  const size_t offset = doc.decoded_.size();
  doc.decoded_.append(p + start, i - start);
  pos_ = i;
  PARLORA_TRY(decodeRest(doc.decoded_));
  doc.fixups_.push_back(doc.nodes_.size());
  push(doc, kString | (static_cast<uint64_t>(doc.decoded_.size() - offset) << kSizeShift)).span = offset;
  return {};
}

Status Parser::decodeRest(std::string& out) {
  while (true) {
    const size_t run = plainRun<false>(s_.data(), pos_, s_.size());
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
    PARLORA_TRY(escape(out));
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
  PARLORA_TRY(readHex4(cp));
  if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
    // A high surrogate followed by another escape: a pair when it is a low surrogate.
    const size_t save = pos_;
    pos_ += 2;
    char32_t lo = 0;
    PARLORA_TRY(readHex4(lo));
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

Status Parser::number(Document& doc) {
  const char* p = s_.data();
  const size_t n = s_.size();
  const size_t start = pos_;
  // The significant digits (up to 19 of them) and the power of ten they are
  // scaled by, gathered while the grammar is checked.
  uint64_t mantissa = 0;
  int digits = 0;
  bool tooLong = false;
  int exponent = 0;
  const auto take = [&](char c) {
    if (digits == 19) {
      tooLong = true;
    } else if (mantissa != 0 || c != '0') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
    }
  };
  bool integral = true;
  const bool negative = p[pos_] == '-';
  if (negative) ++pos_;
  if (atEnd()) return endOfInput();
  if (p[pos_] == '0') {
    ++pos_;
  } else if (p[pos_] >= '1' && p[pos_] <= '9') {
    while (pos_ < n && isDigitChar(p[pos_])) take(p[pos_++]);
  } else {
    return unexpected("in numeric literal");
  }
  if (pos_ < n && p[pos_] == '.') {
    integral = false;
    ++pos_;
    if (atEnd()) return endOfInput();
    if (!isDigitChar(p[pos_])) return unexpected("after decimal point in numeric literal");
    while (pos_ < n && isDigitChar(p[pos_])) {
      take(p[pos_++]);
      --exponent;
    }
  }
  if (pos_ < n && (p[pos_] == 'e' || p[pos_] == 'E')) {
    integral = false;
    ++pos_;
    bool negativeExponent = false;
    if (pos_ < n && (p[pos_] == '+' || p[pos_] == '-')) negativeExponent = p[pos_++] == '-';
    if (atEnd()) return endOfInput();
    if (!isDigitChar(p[pos_])) return unexpected("in exponent of numeric literal");
    int e = 0;
    while (pos_ < n && isDigitChar(p[pos_])) {
      if (e < 100000) e = e * 10 + (p[pos_] - '0');
      ++pos_;
    }
    exponent += negativeExponent ? -e : e;
  }
  if (integral && !tooLong) {
    // An integer token within int64 keeps its digits too.
    constexpr uint64_t kInt64Max = static_cast<uint64_t>(INT64_MAX);
    if (mantissa <= kInt64Max || (negative && mantissa == kInt64Max + 1)) {
      Node& node = push(doc, negative && mantissa == 0 ? kNegativeZero : kInteger);
      node.integer = negative ? static_cast<int64_t>(0 - mantissa) : static_cast<int64_t>(mantissa);
      return {};
    }
  }
  Node& node = push(doc, kDouble);
  if (!tooLong && mantissa <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    // Exact digits times an exact power of ten: one correctly rounded step.
    double d = static_cast<double>(mantissa);
    d = exponent < 0 ? d / kPowersOf10[-exponent] : d * kPowersOf10[exponent];
    node.number = negative ? -d : d;
    return {};
  }
  const char* first = p + start;
  const char* last = p + pos_;
  auto [end, ec] = std::from_chars(first, last, node.number);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; strtod tells them apart.
    const std::string token(first, last);
    node.number = std::strtod(token.c_str(), nullptr);
    if (std::isinf(node.number)) return fail("number " + token + " is out of range");
  } else if (ec != std::errc() || end != last) {
    return fail("invalid number " + std::string(first, last));
  }
  return {};
}

Status Parser::scalar(Document& doc) {
  switch (s_[pos_]) {
    case '"': return string(doc);
    case 't': push(doc, kTrue); return literal("true");
    case 'f': push(doc, kFalse); return literal("false");
    case 'n': push(doc, kNull); return literal("null");
    default:
      if (s_[pos_] == '-' || isDigitChar(s_[pos_])) return number(doc);
      return unexpected("looking for beginning of value");
  }
}

void Parser::close(Document& doc) {
  const Frame& top = stack_.back();
  if (keep_) {
    Node& n = doc.nodes_[top.node];
    n.head |= top.count << kSizeShift;
    n.span = doc.nodes_.size() - top.node - 1;
  }
  stack_.pop_back();
}

template <class ReadString>
Status Parser::keyWith(ReadString readString) {
  skipWhite();
  if (atEnd()) return endOfInput();
  if (s_[pos_] != '"') return unexpected("looking for beginning of object key string");
  PARLORA_TRY(readString());
  skipWhite();
  if (atEnd()) return endOfInput();
  if (s_[pos_] != ':') return unexpected("after object key");
  ++pos_;
  return {};
}

Status Parser::keyNode(Document& doc) {
  return keyWith([&] { return string(doc); });
}

Status Parser::key(std::string& out) {
  return keyWith([&] {
    ++pos_;  // opening quote
    return decodeRest(out);
  });
}

Status Parser::run(Document& doc) {
  PARLORA_TRY(value(doc, 0));
  skipWhite();
  if (!atEnd()) return unexpected("after top-level value");
  return {};
}

Status Parser::value(Document& doc, int depth) {
  doc.clear();
  stack_.clear();
  while (true) {
    // Read one value, or the start of a container.
    skipWhite();
    if (atEnd()) return endOfInput();
    const char c = s_[pos_];
    if (c == '[' || c == '{') {
      if (stack_.size() + static_cast<size_t>(depth) >= static_cast<size_t>(kMaxDepth)) {
        return fail("exceeded max depth");
      }
      ++pos_;
      const bool isObject = c == '{';
      stack_.push_back(Frame{doc.nodes_.size(), 0, isObject});
      push(doc, isObject ? kObject : kArray);
      skipWhite();
      if (atEnd()) return endOfInput();
      if (s_[pos_] != (isObject ? '}' : ']')) {
        if (isObject) {
          PARLORA_TRY(keyNode(doc));
        }
        continue;  // read the first member or element
      }
      ++pos_;
      close(doc);
    } else if (Status st = scalar(doc); !st) {
      return st;
    }
    // Count the value just read in its container; close the containers
    // that end here.
    while (true) {
      if (stack_.empty()) {
        doc.finish();
        return {};
      }
      Frame& top = stack_.back();
      ++top.count;
      skipWhite();
      if (atEnd()) return endOfInput();
      const char next = s_[pos_];
      if (next == ',') {
        ++pos_;
        if (top.isObject) {
          PARLORA_TRY(keyNode(doc));
        }
        break;  // read the next value
      }
      if (next != (top.isObject ? '}' : ']')) {
        return unexpected(top.isObject ? "after object key:value pair" : "after array element");
      }
      ++pos_;
      close(doc);
    }
  }
}

}  // namespace detail

namespace detail {

Value Parser::toValue(Ref root) {
  // Containers are made at their exact size, so the places of their
  // elements stay put while deeper ones are filled.
  struct Frame {
    Value* target;
    const Node* next;
    const Node* end;
  };
  std::vector<Frame> stack;
  const auto place = [&](Value& slot, Ref r) {
    switch (r.node()->head & kTagMask) {
      case kNull: break;
      case kFalse: slot.v_.emplace<bool>(false); break;
      case kTrue: slot.v_.emplace<bool>(true); break;
      case kString: slot.v_.emplace<std::string>(r.asString()); break;
      case kArray:
        slot.v_.emplace<Array>().reserve(r.size());
        stack.push_back(Frame{&slot, r.node() + 1, r.after()});
        break;
      case kObject:
        slot.v_.emplace<Object>().reserve(r.size());
        stack.push_back(Frame{&slot, r.node() + 1, r.after()});
        break;
      default: slot.v_.emplace<Number>(r.asNumber()); break;
    }
  };
  Value out;
  place(out, root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      stack.pop_back();
      continue;
    }
    const Node* n = f.next;
    Value* slot;
    if (Object* members = std::get_if<Object>(&f.target->v_)) {
      Member& m = members->emplace_back();
      m.key.assign(Ref(n).asString());
      slot = &m.value;
      ++n;
    } else {
      slot = &std::get<Array>(f.target->v_).emplace_back();
    }
    f.next = Ref(n).after();
    place(*slot, Ref(n));  // may open a frame: f is not used after this
  }
  return out;
}

}  // namespace detail

void Document::finish() {
  for (size_t i : fixups_) nodes_[i].text = decoded_.data() + nodes_[i].span;
}

Status Document::read(std::string_view text) {
  // About one value per eight bytes of a typical document: room reserved
  // once rather than regrown.
  if (nodes_.capacity() < text.size() / 8) nodes_.reserve(text.size() / 8);
  return detail::Parser(text).run(*this);
}

Value toValue(Ref root) { return detail::Parser::toValue(root); }

Result<Value> parse(std::string_view text) {
  Document doc;
  PARLORA_TRY(doc.read(text));
  return toValue(doc.root());
}

// ---------------------------------------------------------------- StreamReader

struct StreamReader::Impl {
  explicit Impl(std::string_view text) : parser(text) {}
  struct Frame {
    bool isObject;
    bool first = true;  // no member or element read yet
  };
  detail::Parser parser;
  std::vector<Frame> frames;
  Document scratch;  // values read whole or skipped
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
  PARLORA_TRY_ASSIGN(auto c, peek());
  if (c != '{' && c != '[') return impl_->parser.unexpected("looking for beginning of value");
  if (impl_->frames.size() >= static_cast<size_t>(kMaxDepth)) return fail("exceeded max depth");
  impl_->frames.push_back(Impl::Frame{c == '{'});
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
  PARLORA_TRY(p.key(key));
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

Status StreamReader::value(Document& doc) {
  return impl_->parser.value(doc, static_cast<int>(impl_->frames.size()));
}

Result<Value> StreamReader::value() {
  PARLORA_TRY(value(impl_->scratch));
  return toValue(impl_->scratch.root());
}

Status StreamReader::skip() {
  detail::Parser& p = impl_->parser;
  p.keep_ = false;
  Status s = p.value(impl_->scratch, static_cast<int>(impl_->frames.size()));
  p.keep_ = true;
  return s;
}

size_t StreamReader::offset() const { return impl_->parser.pos_; }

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
  if (d >= -9007199254740992.0 && d <= 9007199254740992.0) {
    const auto i = static_cast<int64_t>(d);
    if (static_cast<double>(i) == d && !(i == 0 && std::signbit(d))) return std::to_chars(out, out + 24, i).ptr;
  }
  if (std::signbit(d)) *out++ = '-';
  const double a = std::fabs(d);
  if (a == 0) {
    *out++ = '0';
    return out;
  }
  if (a >= 1e-6 && a < 1e15) {
    // Few decimals, as most numbers have: the fewest k for which an integer
    // m, over 10^k, is this double. m below 2^50 is exact, as is 10^k, so
    // m / 10^k is the double that the text m e-k reads as, and no other m
    // with k decimals reads as it: that text is the shortest.
    for (int k = 1; k <= 22; ++k) {
      // Rounded half up: a product within a quarter of a half could not
      // have given an m that reads back as this double anyway.
      const double product = a * kPowersOf10[k];
      if (product >= 1125899906842624.0) break;  // 2^50
      const auto m = static_cast<uint64_t>(product + 0.5);
      if (static_cast<double>(m) / kPowersOf10[k] != a) continue;
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof digits, m).ptr;
      const int count = static_cast<int>(end - digits);
      if (count > k) {
        out = std::copy(digits, end - k, out);
        *out++ = '.';
        return std::copy(end - k, end, out);
      }
      *out++ = '0';
      *out++ = '.';
      out = std::fill_n(out, k - count, '0');
      return std::copy(digits, end, out);
    }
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
  const size_t at = out.size();
  out.resize_and_overwrite(at + kMaxNumberChars,
                           [&](char* p, size_t) { return static_cast<size_t>(formatNumber(p + at, d) - p); });
}

namespace {

// `s` quoted and escaped, then `suffix`: text without escapes, as most is,
// goes in with one copy.
void appendQuotedThen(std::string& out, std::string_view s, std::string_view suffix) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t i = plainRun<true>(s.data(), 0, s.size());
  const bool plain = i == s.size();
  const size_t at = out.size();
  out.resize_and_overwrite(at + i + 2 + suffix.size(), [&](char* p, size_t) {
    char* q = p + at;
    *q++ = '"';
    std::memcpy(q, s.data(), i);
    q += i;
    if (plain) {
      *q++ = '"';
      std::memcpy(q, suffix.data(), suffix.size());
      q += suffix.size();
    }
    return static_cast<size_t>(q - p);
  });
  if (plain) return;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      out.append(s.data() + i, 2);  // a two-byte character, as most accented letters are
      i += 2;
    } else if (c >= 0x80) {
      const text::Rune r = text::decodeRune(s, i);
      if (!r.valid) {
        out += "\\ufffd";
      } else if (r.cp == 0x2028 || r.cp == 0x2029) {
        out += r.cp == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.data() + i, r.len);
      }
      i += r.len;
    } else {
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
    const size_t run = plainRun<true>(s.data(), i, s.size());
    out.append(s.data() + i, run - i);
    i = run;
  }
  out += '"';
  out += suffix;
}

// Appends at most `room` bytes that `write` puts at the pointer it gets,
// returning their end: one reservation for a whole token.
template <class F>
void appendAtMost(std::string& out, size_t room, F&& write) {
  const size_t at = out.size();
  out.resize_and_overwrite(at + room, [&](char* p, size_t) { return static_cast<size_t>(write(p + at) - p); });
}

char* putIndent(char* p, int depth) {
  const size_t n = static_cast<size_t>(depth) * 2;
  std::memset(p, ' ', n);
  return p + n;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) { appendQuotedThen(out, s, {}); }

char* Writer::separator(char* p) {
  if (afterKey_) {
    afterKey_ = false;
    return p;
  }
  if (depth_ == 0) return p;
  if (!first_) *p++ = ',';
  first_ = false;
  if (style_ == Style::Indented) {
    *p++ = '\n';
    p = putIndent(p, depth_);
  }
  return p;
}

void Writer::open(char bracket) {
  appendAtMost(out_, separatorRoom() + 1, [&](char* p) {
    p = separator(p);
    *p++ = bracket;
    return p;
  });
  ++depth_;
  first_ = true;
}

void Writer::close(char bracket) {
  --depth_;
  appendAtMost(out_, separatorRoom() + 1, [&](char* p) {
    if (!first_ && style_ == Style::Indented) {
      *p++ = '\n';
      p = putIndent(p, depth_);
    }
    *p++ = bracket;
    return p;
  });
  first_ = false;
}

void Writer::beginObject() { open('{'); }
void Writer::endObject() { close('}'); }
void Writer::beginArray() { open('['); }
void Writer::endArray() { close(']'); }

void Writer::key(std::string_view k) {
  const std::string_view colon(": ", style_ == Style::Indented ? 2 : 1);
  if (plainRun<true>(k.data(), 0, k.size()) == k.size()) {
    // Separator, quoted key and colon in one piece.
    appendAtMost(out_, separatorRoom() + k.size() + 4, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      std::memcpy(p, k.data(), k.size());
      p += k.size();
      *p++ = '"';
      std::memcpy(p, colon.data(), colon.size());
      return p + colon.size();
    });
  } else {
    appendAtMost(out_, separatorRoom(), [&](char* p) { return separator(p); });
    appendQuotedThen(out_, k, colon);
  }
  afterKey_ = true;
}

void Writer::null() {
  appendAtMost(out_, separatorRoom() + 4, [&](char* p) {
    p = separator(p);
    std::memcpy(p, "null", 4);
    return p + 4;
  });
}

void Writer::boolean(bool b) {
  appendAtMost(out_, separatorRoom() + 5, [&](char* p) {
    p = separator(p);
    std::memcpy(p, b ? "true" : "false", b ? 4 : 5);
    return p + (b ? 4 : 5);
  });
}

void Writer::integer(int64_t i) {
  appendAtMost(out_, separatorRoom() + 20, [&](char* p) {
    p = separator(p);
    return std::to_chars(p, p + 20, i).ptr;
  });
}

void Writer::number(double d) {
  if (!std::isfinite(d)) {
    ok_ = false;
    null();
    return;
  }
  appendAtMost(out_, separatorRoom() + kMaxNumberChars, [&](char* p) {
    p = separator(p);
    return formatNumber(p, d);
  });
}

void Writer::string(std::string_view s) {
  const size_t plain = plainRun<true>(s.data(), 0, s.size());
  if (plain == s.size()) {
    appendAtMost(out_, separatorRoom() + s.size() + 2, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      std::memcpy(p, s.data(), s.size());
      p += s.size();
      *p++ = '"';
      return p;
    });
  } else {
    appendAtMost(out_, separatorRoom(), [&](char* p) { return separator(p); });
    appendQuotedThen(out_, s, {});
  }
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

namespace {

// Puts the members of `obj` into `out` in key order, keeping only the last
// of duplicates; false when they already stand so, which leaves `out` alone.
bool canonicalOrder(Ref obj, std::vector<MemberRef>& out) {
  const Ref::Range<Ref::MemberIterator> members = obj.members();
  auto it = members.begin();
  if (it == members.end()) return false;
  std::string_view previous = (*it).key;
  for (++it; it != members.end(); ++it) {
    const std::string_view k = (*it).key;
    if (!keyBefore(previous, k)) break;
    previous = k;
  }
  if (it == members.end()) return false;
  out.clear();
  for (MemberRef m : members) out.push_back(m);
  sortKeepingLast(out, [](const MemberRef& m) { return m.key; });
  return true;
}

}  // namespace

void Writer::value(Ref v) {
  switch (v.kind()) {
    case Kind::Null: null(); return;
    case Kind::Bool: boolean(v.asBool()); return;
    case Kind::Number: {
      const Number n = v.asNumber();
      // An integer token within 2^53 prints as its digits, which are those of its double.
      if (n.isInteger && n.integer >= -9007199254740992 && n.integer <= 9007199254740992 &&
          !std::signbit(n.value)) {
        integer(n.integer);
      } else {
        number(n.value);
      }
      return;
    }
    case Kind::String: string(v.asString()); return;
    case Kind::Array:
      beginArray();
      for (Ref e : v.elements()) value(e);
      endArray();
      return;
    case Kind::Object: {
      beginObject();
      if (orders_.size() < static_cast<size_t>(depth_)) orders_.resize(static_cast<size_t>(depth_));
      // By index: deeper objects may grow orders_.
      const size_t d = static_cast<size_t>(depth_) - 1;
      if (canonicalOrder(v, orders_[d])) {
        for (size_t i = 0; i < orders_[d].size(); ++i) {
          const MemberRef m = orders_[d][i];
          key(m.key);
          value(m.value);
        }
      } else {
        for (MemberRef m : v.members()) {
          key(m.key);
          value(m.value);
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

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

namespace {
Result<std::string> render(const Value& v, Writer::Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  if (!w.ok()) return fail(std::string(kUnsupportedNumber));
  return out;
}
}  // namespace

Result<std::string> toCompact(const Value& v) { return render(v, Writer::Style::Compact); }
Result<std::string> toIndented(const Value& v) { return render(v, Writer::Style::Indented); }

}  // namespace parlora::json
