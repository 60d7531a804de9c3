#include "support/json_parser.hpp"

#include <cstdint>

#include "support/encoding.hpp"
#include "support/json_number.hpp"
#include "support/json_scan.hpp"
#include "support/text.hpp"

namespace parlora::json::detail {
namespace {

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// The index of the first byte of s from i on that ends a run of plain string
// characters, or its size; s is the text of a padded buffer.
size_t plainRun(std::string_view s, size_t i) {
  return scan::runPadded<scan::Fast, scan::Stops::reading>(s.data(), i);
}

// " at line L, column C" of the byte at `pos` of `s`, both counted from 1,
// the column in characters (an invalid byte counts as one).
std::string place(std::string_view s, size_t pos) {
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (s[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t column = 1;
  for (size_t i = lineStart; i < pos; ++column) i += text::decodeCodePoint(s, i).len;
  return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

Unexpected<Error> Parser::unexpected(std::string_view context) const {
  if (atEnd()) return endOfInput();
  const text::CodePoint r = text::decodeCodePoint(s_, pos_);
  return fail("invalid character " + text::quoteCodePoint(r.cp) + " " + std::string(context) +
              place(s_, pos_));
}

Unexpected<Error> Parser::endOfInput() const { return fail("unexpected end of JSON input" + place(s_, s_.size())); }

Status Parser::literal(std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (pos_ >= s_.size()) return endOfInput();
    if (s_[pos_] != word[i]) {
      return unexpected("in literal " + std::string(word) + " (expecting " +
                        text::quoteCodePoint(static_cast<unsigned char>(word[i])) + ")");
    }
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
    i = plainRun(s_, i);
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
    i = plainRun(s_, i);
    if (i >= s_.size()) break;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"') {
      push(doc, stringTag | (static_cast<uint64_t>(i - start) << kSizeShift)).text = p + start;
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
    const text::CodePoint r = text::decodeCodePoint(s_, i);
    if (!r.valid) break;
    i += r.len;
  }
  // An escape, a control character or invalid UTF-8 (or the end): decoded.
  const size_t offset = doc.decoded_.size();
  doc.decoded_.append(p + start, i - start);
  pos_ = i;
  PARLORA_TRY(decodeRest(doc.decoded_));
  doc.fixups_.push_back(doc.nodes_.size());
  push(doc, stringTag | (static_cast<uint64_t>(doc.decoded_.size() - offset) << kSizeShift)).span = offset;
  return {};
}

Status Parser::decodeRest(std::string& out) {
  while (true) {
    const size_t run = plainRun(s_, pos_);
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
      const text::CodePoint r = text::decodeCodePoint(s_, pos_);
      if (r.valid) {
        out.append(s_.data() + pos_, r.len);
      } else {
        text::appendCodePoint(out, text::kReplacement);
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
      const int h = encoding::hexValue(s_[pos_]);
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
  text::appendCodePoint(out, cp);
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
      Node& node = push(doc, negative && mantissa == 0 ? negativeZeroTag : integerTag);
      node.integer = negative ? static_cast<int64_t>(0 - mantissa) : static_cast<int64_t>(mantissa);
      return {};
    }
  }
  double d = 0;
  if (tooLong || !exactDecimal(mantissa, exponent, d)) {
    PARLORA_TRY_ASSIGN(d, numberFromText(s_.substr(start, pos_ - start)));
  } else if (negative) {
    d = -d;
  }
  push(doc, doubleTag).number = d;
  return {};
}

Status Parser::scalar(Document& doc) {
  switch (s_[pos_]) {
    case '"': return string(doc);
    case 't': push(doc, trueTag); return literal("true");
    case 'f': push(doc, falseTag); return literal("false");
    case 'n': push(doc, nullTag); return literal("null");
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

Status Parser::document(Document& doc) {
  PARLORA_TRY(value(doc, 0));
  return end();
}

Status Parser::skipValue(int depth) {
  keep_ = false;
  Status s = value(scratch_, depth);
  keep_ = true;
  return s;
}

Result<char> Parser::peek() {
  skipWhite();
  if (atEnd()) return endOfInput();
  return s_[pos_];
}

Status Parser::end() {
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
      push(doc, isObject ? objectTag : arrayTag);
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

}  // namespace parlora::json::detail
