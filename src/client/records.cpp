/*
 * Turns parsed JSON values into C++ values for the record codecs, which call the read helpers here
 * field by field. A helper that meets a wrong type records it in the shared DecodeError and
 * returns false; the codecs then add keys and the record name while unwinding, and text() builds
 * the message afterwards. The template instances at the end rely on these helpers for reading and
 * writing.
 */
#include "client/records.hpp"

#include <charconv>
#include <cmath>

#include "support/text.hpp"

namespace parlora::client::detail {

namespace {

// The JSON value as error texts name it: "number 1.5", "string", ...
std::string describe(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::null: return "null";
    case json::Kind::boolean: return "bool";
    case json::Kind::string: return "string";
    case json::Kind::array: return "array";
    case json::Kind::object: return "object";
    case json::Kind::number: break;
  }
  const json::Number& n = v.asNumber();
  if (n.isInteger) return "number " + std::to_string(n.integer);
  std::string out = "number ";
  // Below 1e21 the fixed form has at most 21 digits and a sign, so it fits buf.
  if (n.value == std::trunc(n.value) && std::fabs(n.value) < 1e21) {
    // A whole number too large for int64 is named by its exact digits,
    // which for a token like 9223372036854775808 are the token's own.
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, n.value, std::chars_format::fixed).ptr);
    return out;
  }
  json::appendNumber(out, n.value);
  return out;
}

}  // namespace

bool DecodeError::mismatch(const json::Value& v, std::string wanted) {
  got = describe(v);
  want = std::move(wanted);
  return false;
}

std::string DecodeError::text() const {
  std::string out = "cannot unmarshal " + got + " into ";
  // The path is empty when no field was entered, as when a string arrives for a list: "cannot
  // unmarshal string into value of type []Account".
  if (path.empty()) return out + "value of type " + want;
  out += "field ";
  out += record;
  // Keys were pushed innermost first, so they are read backwards: {"name", "chats"} under Schedule
  // gives "Schedule.chats.name". List positions are not part of the path.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    out += '.';
    out += *it;
  }
  return out + " of type " + want;
}

int matchField(std::span<const std::string_view> keys, std::string_view key) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  // A separate second pass, so an exact match late in the table beats a case-folded one before it.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (text::equalFold(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

json::Value freeValue(const json::Value& v) {
  json::Value copy = v;
  json::normalize(copy);
  return copy;
}

bool sameJSON(const json::Value& a, const json::Value& b) {
  return freeValue(a) == freeValue(b);
}

bool readText(const json::Value& v, std::string& out, DecodeError& err) {
  if (v.isString()) {
    out = v.asString();
    return true;
  }
  // Null succeeds without touching `out`, so the earlier value stays.
  return v.isNull() || err.mismatch(v, "string");
}

bool readBoolean(const json::Value& v, bool& out, DecodeError& err) {
  if (v.isBool()) {
    out = v.asBool();
    return true;
  }
  return v.isNull() || err.mismatch(v, "bool");
}

bool readInteger(const json::Value& v, int64_t& out, DecodeError& err) {
  if (v.isNumber() && v.asNumber().isInteger) {
    out = v.asNumber().integer;
    return true;
  }
  return v.isNull() || err.mismatch(v, "int64");
}

bool readObject(const json::Value& v, json::Object& out, DecodeError& err) {
  // Null is a mismatch here; the optional codec handles it before calling.
  if (!v.isObject()) return err.mismatch(v, "object");
  json::Value copy = freeValue(v);
  out = std::move(copy.asObject());
  return true;
}

bool isDataRecord(const json::Value& v, DecodeError& err) {
  return v.isNull() || v.isObject() || err.mismatch(v, "DataRecord");
}

bool readDataRecord(const json::Value& v, json::Value& out, DecodeError& err) {
  if (!isDataRecord(v, err)) return false;
  out = freeValue(v);
  return true;
}

bool readDataRecords(const json::Value& v, std::vector<json::Value>& out, DecodeError& err) {
  if (v.isNull()) return true;
  if (!v.isArray()) return err.mismatch(v, "[]DataRecord");
  // Filled aside and moved at the end, so a bad element leaves `out` unchanged.
  std::vector<json::Value> list(v.asArray().size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (!readDataRecord(v.asArray()[i], list[i], err)) return false;
  }
  out = std::move(list);
  return true;
}

void writeObject(json::Writer& w, const json::Object& o) {
  w.value(json::Value(o));
}

}  // namespace parlora::client::detail

namespace parlora::client {

// The empty prefix makes these the definitions that the header's extern declarations need to link.
#define PARLORA_DEFINE_CODEC_(R) PARLORA_CODEC_INSTANCES(, R)
PARLORA_CODEC_TYPES(PARLORA_DEFINE_CODEC_)
#undef PARLORA_DEFINE_CODEC_

}  // namespace parlora::client
