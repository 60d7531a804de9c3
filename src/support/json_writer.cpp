/*
 * Writes JSON text into a string, either from single calls such as key() and number() or from a
 * whole Value or Ref tree. Keys and values start with separator(), which adds the comma, line
 * break and indentation that depth_, first_ and afterKey_ call for. Text without escapes is copied
 * in one piece, and the rest is escaped run by run. Objects that are out of key order are written
 * through a sorted list of their members, which leaves the source tree alone. A number that is not
 * finite clears ok_, which render() turns into an error.
 */
#include "support/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/encoding.hpp"
#include "support/json_order.hpp"
#include "support/json_scan.hpp"
#include "support/text.hpp"

namespace parlora::json {
namespace {

// The index of the first byte of s from i on that the writer must look at
// (see appendQuotedThen), or its size. The strings written come from
// anywhere, so nothing is read past their end.
size_t plainRun(std::string_view s, size_t i) {
  return scan::run<scan::Fast, scan::Stops::writing>(s.data(), i, s.size());
}

// `s` quoted and escaped, then `suffix`: text without escapes, as most is,
// goes in with one copy.
void appendQuotedThen(std::string& out, std::string_view s, std::string_view suffix) {
  size_t i = plainRun(s, 0);
  const bool plain = i == s.size();
  const size_t at = out.size();
  // Room for the plain start, two quotes and the suffix: ab with a colon after it takes 2 + 2 + 1
  // = 5 bytes. If s needs escapes, only the opening quote and the plain start are written, and the
  // returned length gives back the rest.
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
    // A lead byte C2-DF with a continuation byte after it is a valid two-byte character and needs
    // no full decoding. Without that second byte it goes to the decoder below, which finds it
    // invalid.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      const unsigned char next = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xC2 && next < 0xA0) {
        // A C1 control, U+0080-U+009F: escaped as the C0 ones are, since
        // terminals may take it for the start of an escape sequence.
        out += "\\u00";
        encoding::appendHex(out, next, 2, encoding::HexCase::lower);
      } else {
        out.append(s.data() + i, 2);  // a two-byte character, as most accented letters are
      }
      i += 2;
    } else if (c >= 0x80) {
      const text::CodePoint r = text::decodeCodePoint(s, i);
      if (!r.valid) {
        // The length of an invalid result is 1, so reading resumes at the very next byte.
        out += "\\ufffd";
      } else if (r.cp == 0x2028 || r.cp == 0x2029) {
        // JSON allows both raw in a string, but older JavaScript takes them for line ends inside a
        // literal.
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
          out += "\\u";
          encoding::appendHex(out, c, 4, encoding::HexCase::lower);
      }
      ++i;
    }
    // Copies everything up to the next byte that needs a look, so the loop runs once per special
    // character and not once per byte.
    const size_t run = plainRun(s, i);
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
  // The pointer is worked out inside the callback, because growing may move the string. The end
  // less p counts the old text too, as resize_and_overwrite wants the whole new length. Writing
  // more than room bytes would overrun the buffer.
  out.resize_and_overwrite(at + room, [&](char* p, size_t) { return static_cast<size_t>(write(p + at) - p); });
}

char* putIndent(char* p, int depth) {
  const size_t n = static_cast<size_t>(depth) * 2;
  std::memset(p, ' ', n);
  return p + n;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) { appendQuotedThen(out, s, {}); }

// Writes what is due between the last token and the next. A value after its key gets nothing, nor
// does one at depth 0. Otherwise a comma comes first unless this is the container's first entry,
// then in indented style a line break and two spaces per level: the second element at depth 1 gets
// a comma, a line break and two spaces. As it changes first_ and afterKey_, it must run exactly
// once per token, in space that the caller has reserved with separatorRoom().
char* Writer::separator(char* p) {
  if (afterKey_) {
    afterKey_ = false;
    return p;
  }
  if (depth_ == 0) return p;
  if (!first_) *p++ = ',';
  first_ = false;
  if (style_ == Style::indented) {
    *p++ = '\n';
    p = putIndent(p, depth_);
  }
  return p;
}

void Writer::open(char bracket) {
  // The separator belongs to the outer container, so it is written before depth_ rises and first_
  // starts afresh.
  appendAtMost(out_, separatorRoom() + 1, [&](char* p) {
    p = separator(p);
    *p++ = bracket;
    return p;
  });
  ++depth_;
  first_ = true;
}

void Writer::close(char bracket) {
  // Lowered first, so that the bracket lines up with the line that opened the container. An empty
  // container still has first_ set and closes on the same line, as {}.
  --depth_;
  appendAtMost(out_, separatorRoom() + 1, [&](char* p) {
    if (!first_ && style_ == Style::indented) {
      *p++ = '\n';
      p = putIndent(p, depth_);
    }
    *p++ = bracket;
    return p;
  });
  // One flag serves all depths. The container just closed was itself an entry of the outer one, so
  // the next entry there needs a comma.
  first_ = false;
}

void Writer::beginObject() { open('{'); }
void Writer::endObject() { close('}'); }
void Writer::beginArray() { open('['); }
void Writer::endArray() { close(']'); }

void Writer::key(std::string_view k) {
  // Takes one or two characters of the literal: a bare colon in compact style, colon and space in
  // indented style.
  const std::string_view colon(": ", style_ == Style::indented ? 2 : 1);
  // The 4 extra bytes below are two quotes and at most two for the colon. A key with escapes has
  // no length known beforehand, so its separator is written on its own.
  if (plainRun(k, 0) == k.size()) {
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
  // Tells separator() to put the coming value right behind the colon.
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
  // 20 characters hold any int64_t: the longest, -9223372036854775808, has a sign and 19 digits.
  appendAtMost(out_, separatorRoom() + 20, [&](char* p) {
    p = separator(p);
    return std::to_chars(p, p + 20, i).ptr;
  });
}

void Writer::number(double d) {
  // JSON has no NaN or infinity. Writing null keeps the text well formed, and ok_ records that a
  // value was lost.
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
  const size_t plain = plainRun(s, 0);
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
    case Kind::null: null(); return;
    case Kind::boolean: boolean(v.asBool()); return;
    case Kind::number: number(v.asDouble()); return;
    case Kind::string: string(v.asString()); return;
    case Kind::array:
      beginArray();
      for (const Value& e : v.asArray()) value(e);
      endArray();
      return;
    case Kind::object: {
      const Object& obj = v.asObject();
      beginObject();
      // Members already in order are written straight from the vector, without the index list that
      // canonicalOrder() builds.
      if (detail::isStrictlySorted(obj)) {
        for (const Member& m : obj) {
          key(m.key);
          value(m.value);
        }
      } else {
        for (size_t i : detail::canonicalOrder(obj)) {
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
    // Stopping early leaves the iterator short of the end, which is how the test below knows that
    // sorting is needed. A single member skips the loop and counts as ordered.
    if (!detail::keyBefore(previous, k)) break;
    previous = k;
  }
  if (it == members.end()) return false;
  // Clearing keeps the capacity, so a list used before at this depth can often be refilled without
  // allocating.
  out.clear();
  for (MemberRef m : members) out.push_back(m);
  detail::sortKeepingLast(out, [](const MemberRef& m) { return m.key; });
  return true;
}

}  // namespace

void Writer::value(Ref v) {
  switch (v.kind()) {
    case Kind::null: null(); return;
    case Kind::boolean: boolean(v.asBool()); return;
    case Kind::number: {
      // Beyond 2^53 an integer may have no double of its own: 9007199254740993 rounds to
      // 9007199254740992, so printing its digits would differ from printing the double. The sign
      // test sends negative numbers, -0 among them, through number().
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
    case Kind::string: string(v.asString()); return;
    case Kind::array:
      beginArray();
      for (Ref e : v.elements()) value(e);
      endArray();
      return;
    case Kind::object: {
      beginObject();
      // beginObject() has already raised depth_, so an object at depth 1 uses slot 0. Each depth
      // needs its own list, because the outer loop is still reading its list while nested objects
      // fill theirs.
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

// Estimates the compact length without looking for escapes, so text with many of them can be
// longer. [true,null] counts 2 + 2 + 5 + 4 = 13 for 11 bytes written.
size_t compactSizeHint(const Value& v) {
  switch (v.kind()) {
    case Kind::null: return 4;
    case Kind::boolean: return 5;
    case Kind::number: return 24;
    case Kind::string: return v.asString().size() + 2;
    case Kind::array: {
      size_t n = 2 + v.asArray().size();
      for (const Value& e : v.asArray()) n += compactSizeHint(e);
      return n;
    }
    case Kind::object: {
      size_t n = 2 + v.asObject().size();
      // The 3 stands for the key's quotes and colon; the commas are in the starting sum.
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
  // One number that is not finite fails the whole text, so the null written in its place does not
  // reach the caller.
  if (!w.ok()) return fail(std::string(kUnsupportedNumber));
  return out;
}
}  // namespace

Result<std::string> toCompact(const Value& v) { return render(v, Writer::Style::compact); }
Result<std::string> toIndented(const Value& v) { return render(v, Writer::Style::indented); }

}  // namespace parlora::json
