// The generic half of the service records: field kinds as C++ types, field
// descriptors, the PARLORA_RECORD declaration macro and the one reader/writer
// (Codec) that serves every record. The records themselves and the public API
// are in records.hpp; include that header, not this one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/error.hpp"
#include "support/json.hpp"

namespace parlora::client {

// ---- Field kinds, spelled as the C++ types that hold them ----

using Text = std::string;                     // JSON string; null reads as ""
using NullableText = std::optional<std::string>;
using Boolean = bool;
using NullableBoolean = std::optional<bool>;
using Integer = int64_t;                      // integral JSON number within int64
using NullableInteger = std::optional<int64_t>;
template <class T>
using ListOf = std::optional<std::vector<T>>;  // nullopt: no list (written null)
using JSONObject = std::optional<json::Object>;  // kept normalized (sorted keys)
using FreeValue = json::Value;                 // any JSON value; null: none
template <class R>
using Nullable = std::optional<R>;             // nullable record

// Whether a field is left out of the written object when its value is empty.
enum class Presence : bool { always, omitEmpty };

// One field of record R: its name, its JSON key, where it lives, and its mark.
template <class R, class T>
struct Field {
  using Type = T;
  std::string_view name;
  std::string_view key;
  T R::*member;
  Presence presence;
};

// The field table of record R, in declaration order. PARLORA_RECORD
// specialises it with `name` and `fields` (a std::tuple of Field).
template <class R>
struct RecordFields {
  static constexpr bool defined = false;
};

// True for the records declared with PARLORA_RECORD.
template <class T>
inline constexpr bool isRecord = RecordFields<std::remove_cvref_t<T>>::defined;

// Lets the declaration macro emit every field with a leading comma.
struct FieldsBegin {};
template <class... F>
constexpr std::tuple<F...> makeFields(FieldsBegin, F... fields) {
  return {fields...};
}

#define PARLORA_RECORD_MEMBER_(name, key, type, presence) type name{};
#define PARLORA_RECORD_FIELD_(name, key, type, presence) \
  , ::parlora::client::Field<Self, type> { #name, key, &Self::name, ::parlora::client::Presence::presence }

// Declares struct Name with one member per FIELDS entry and its field table.
// FIELDS(F) must expand to F(Name, "key", Type, always|omitEmpty) per field.
#define PARLORA_RECORD(Name, FIELDS)                                                \
  struct Name {                                                                     \
    FIELDS(PARLORA_RECORD_MEMBER_)                                                  \
  };                                                                                \
  template <>                                                                       \
  struct RecordFields<Name> {                                                       \
    using Self = Name;                                                              \
    static constexpr bool defined = true;                                           \
    static constexpr std::string_view name = #Name;                                 \
    static constexpr auto fields = makeFields(FieldsBegin{} FIELDS(PARLORA_RECORD_FIELD_)); \
  };

namespace detail {

// What failed and where, gathered while a failed decode unwinds.
struct DecodeError {
  std::string got;                     // "number 1.5", "string", "object", ...
  std::string want;                    // the destination's type name
  std::vector<std::string_view> path;  // JSON keys, innermost first
  std::string_view record;             // outermost record on the path

  // Records a JSON value that the destination cannot hold; always false.
  bool mismatch(const json::Value& got, std::string want);
  // "cannot unmarshal number 1.5 into field Account.schedule_variance of type int64"
  std::string text() const;
};

// Index of the field whose key equals `key`, else the first one equal under
// simple case folding, else -1.
int matchField(std::span<const std::string_view> keys, std::string_view key);
// A free JSON value as records keep it: a normalized copy.
json::Value freeValue(const json::Value& v);

bool readText(const json::Value& v, std::string& out, DecodeError& err);
bool readBoolean(const json::Value& v, bool& out, DecodeError& err);
bool readInteger(const json::Value& v, int64_t& out, DecodeError& err);
bool readObject(const json::Value& v, json::Object& out, DecodeError& err);
// DataRecord: a JSON object (normalized) or null.
bool isDataRecord(const json::Value& v, DecodeError& err);
bool readDataRecord(const json::Value& v, json::Value& out, DecodeError& err);
bool readDataRecords(const json::Value& v, std::vector<json::Value>& out, DecodeError& err);
void writeObject(json::Writer& w, const json::Object& o);

}  // namespace detail

// ---- The codec: read, write, emptiness and type names per C++ type ----
// name() is the type as decoding errors name it ("int64", "[]string");
// jsonType() the JSON type it takes as a manual names it ("integer",
// "array of strings or null"), jsonTypes() that in the plural.

namespace detail {
template <class T>
inline constexpr bool isVector = false;
template <class T>
inline constexpr bool isVector<std::vector<T>> = true;  // lists and json::Object
}  // namespace detail

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static bool read(const json::Value& v, std::string& out, detail::DecodeError& err) {
    return detail::readText(v, out, err);
  }
  static void write(json::Writer& w, const std::string& s) { w.string(s); }
  static bool empty(const std::string& s) { return s.empty(); }
  static std::string name() { return "string"; }
  static std::string jsonType() { return "string"; }
  static std::string jsonTypes() { return "strings"; }
};

template <>
struct Codec<bool> {
  static bool read(const json::Value& v, bool& out, detail::DecodeError& err) {
    return detail::readBoolean(v, out, err);
  }
  static void write(json::Writer& w, bool b) { w.boolean(b); }
  static bool empty(bool b) { return !b; }
  static std::string name() { return "bool"; }
  static std::string jsonType() { return "boolean"; }
  static std::string jsonTypes() { return "booleans"; }
};

template <>
struct Codec<int64_t> {
  static bool read(const json::Value& v, int64_t& out, detail::DecodeError& err) {
    return detail::readInteger(v, out, err);
  }
  static void write(json::Writer& w, int64_t i) { w.integer(i); }
  static bool empty(int64_t i) { return i == 0; }
  static std::string name() { return "int64"; }
  static std::string jsonType() { return "integer"; }
  static std::string jsonTypes() { return "integers"; }
};

// A free JSON value: anything goes; null is "none".
template <>
struct Codec<json::Value> {
  static bool read(const json::Value& v, json::Value& out, detail::DecodeError&) {
    out = detail::freeValue(v);
    return true;
  }
  static void write(json::Writer& w, const json::Value& v) { w.value(v); }
  static bool empty(const json::Value& v) { return v.isNull(); }
  static std::string name() { return "any"; }
  static std::string jsonType() { return "any JSON value"; }
  static std::string jsonTypes() { return "JSON values"; }
};

// The members of a JSON object (always held inside JSONObject).
template <>
struct Codec<json::Object> {
  static bool read(const json::Value& v, json::Object& out, detail::DecodeError& err) {
    return detail::readObject(v, out, err);
  }
  static void write(json::Writer& w, const json::Object& o) { detail::writeObject(w, o); }
  static bool empty(const json::Object& o) { return o.empty(); }
  static std::string name() { return "object"; }
  static std::string jsonType() { return "object"; }
  static std::string jsonTypes() { return "objects"; }
};

// Nullable kinds, lists and JSON objects: null resets to none; a value is
// read into the held one, so a nullable record merges repeated objects.
template <class T>
struct Codec<std::optional<T>> {
  static bool read(const json::Value& v, std::optional<T>& out, detail::DecodeError& err) {
    if (v.isNull()) {
      out.reset();
      return true;
    }
    if (!out) out.emplace();
    return Codec<T>::read(v, *out, err);
  }
  static void write(json::Writer& w, const std::optional<T>& o) {
    if (o) {
      Codec<T>::write(w, *o);
    } else {
      w.null();
    }
  }
  // None is empty; so is a held list or object without elements (a held ""
  // text is not).
  static bool empty(const std::optional<T>& o) {
    if constexpr (detail::isVector<T>) {
      return !o || o->empty();
    } else {
      return !o.has_value();
    }
  }
  static std::string name() { return Codec<T>::name(); }
  static std::string jsonType() { return Codec<T>::jsonType() + " or null"; }
  static std::string jsonTypes() { return Codec<T>::jsonTypes() + " or nulls"; }
};

// A list: an array replaces the list with its elements, each read from an
// empty element; null leaves the list as it is.
template <class T>
struct Codec<std::vector<T>> {
  static bool read(const json::Value& v, std::vector<T>& out, detail::DecodeError& err) {
    if (v.isNull()) return true;
    if (!v.isArray()) return err.mismatch(v, name());
    // Elements are made as they are read: a long array of values of the
    // wrong type fails at the first one, without room made for all of them.
    std::vector<T> list;
    for (const json::Value& element : v.asArray()) {
      if (!Codec<T>::read(element, list.emplace_back(), err)) return false;
    }
    out = std::move(list);
    return true;
  }
  static void write(json::Writer& w, const std::vector<T>& list) {
    w.beginArray();
    for (const T& element : list) Codec<T>::write(w, element);
    w.endArray();
  }
  static bool empty(const std::vector<T>& list) { return list.empty(); }
  static std::string name() { return "[]" + Codec<T>::name(); }
  static std::string jsonType() { return "array of " + Codec<T>::jsonTypes(); }
  static std::string jsonTypes() { return "arrays"; }
};

namespace detail {

template <class R>
inline constexpr auto& fieldsOf = RecordFields<R>::fields;
template <class R>
inline constexpr size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(fieldsOf<R>)>>;

// The JSON keys of R, in field order.
template <class R>
inline constexpr auto fieldKeys = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
    fieldsOf<R>);

// Reads field I of R; on failure adds the field's key to the error path.
template <class R, size_t I>
bool readFieldAt(const json::Value& v, R& r, DecodeError& err) {
  constexpr const auto& f = std::get<I>(fieldsOf<R>);
  using T = typename std::remove_cvref_t<decltype(f)>::Type;
  if (Codec<T>::read(v, r.*f.member, err)) return true;
  err.path.push_back(f.key);
  return false;
}

template <class R>
using FieldReader = bool (*)(const json::Value&, R&, DecodeError&);

// One reader per field of R, indexed like fieldKeys<R>.
template <class R>
inline constexpr auto fieldReaders = []<size_t... I>(std::index_sequence<I...>) {
  return std::array<FieldReader<R>, sizeof...(I)>{&readFieldAt<R, I>...};
}(std::make_index_sequence<fieldCount<R>>{});

template <class R, class F>
void writeField(json::Writer& w, const R& r, const F& f) {
  using T = typename F::Type;
  const T& value = r.*f.member;
  if (f.presence == Presence::omitEmpty && Codec<T>::empty(value)) return;
  w.key(f.key);
  Codec<T>::write(w, value);
}

}  // namespace detail

// A record: object members fill the fields they match (exact key first, then
// case-insensitively); unknown members are skipped; null leaves it as it is.
template <class R>
  requires isRecord<R>
struct Codec<R> {
  static bool read(const json::Value& v, R& out, detail::DecodeError& err) {
    if (v.isNull()) return true;
    if (!v.isObject()) return err.mismatch(v, name());
    for (const json::Member& m : v.asObject()) {
      const int i = detail::matchField(detail::fieldKeys<R>, m.key);
      if (i < 0) continue;
      if (!detail::fieldReaders<R>[static_cast<size_t>(i)](m.value, out, err)) {
        err.record = RecordFields<R>::name;
        return false;
      }
    }
    return true;
  }
  static void write(json::Writer& w, const R& r) {
    w.beginObject();
    std::apply([&](const auto&... f) { (detail::writeField(w, r, f), ...); }, detail::fieldsOf<R>);
    w.endObject();
  }
  static bool empty(const R&) { return false; }
  static std::string name() { return std::string(RecordFields<R>::name); }
  static std::string jsonType() { return "object"; }
  static std::string jsonTypes() { return "objects"; }
};

namespace detail {

// Free JSON compared as maps: member order and shadowed duplicates do not count.
bool sameJSON(const json::Value& a, const json::Value& b);

template <class T>
bool fieldEqual(const T& a, const T& b) {
  return a == b;
}
inline bool fieldEqual(const json::Value& a, const json::Value& b) { return sameJSON(a, b); }
inline bool fieldEqual(const std::optional<json::Object>& a, const std::optional<json::Object>& b) {
  return a.has_value() == b.has_value() && (!a || sameJSON(json::Value(*a), json::Value(*b)));
}
template <class T>
bool fieldEqual(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const T& x, const T& y) { return fieldEqual(x, y); });
}

}  // namespace detail

// Field-by-field equality of two records; JSON objects compare as maps.
template <class R>
  requires isRecord<R>
bool operator==(const R& a, const R& b) {
  return std::apply(
      [&](const auto&... f) { return (detail::fieldEqual(a.*f.member, b.*f.member) && ...); },
      detail::fieldsOf<R>);
}

}  // namespace parlora::client
