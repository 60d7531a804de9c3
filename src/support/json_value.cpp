/*
 * Holds the operations on JSON trees: lookup, insertion, comparison, teardown and reordering. An
 * object is a vector of members, so keys may repeat and order counts. find() lets the last
 * duplicate win, set() relies on sorted members, and two objects with the same members in
 * different order compare as unequal until normalize() has brought both into one order.
 */
#include "support/json.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/json_order.hpp"

namespace parlora::json {

const Value* Value::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  const Object& obj = asObject();
  // Searched from the back, so that {"a":1,"a":2} gives 2 for "a". The search is linear because
  // the members need not be sorted.
  for (auto it = obj.rbegin(); it != obj.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

Value& Value::set(std::string key, Value v) {
  // A value of another kind loses its content and becomes an empty object.
  if (!isObject()) v_ = Object{};
  Object& obj = asObject();
  // Removing all members with this key first rules out duplicates. The binary search then needs
  // the rest in key order: setting b in a, b, c leaves a, c and inserts at index 1.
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

// Uses a work list instead of recursion, so deep nesting does not use up the call stack. For
// [[[1]]], first [[1]] and then [1] pass through the list.
void Value::releaseNested() {
  std::vector<Value> pending;
  detachNested(*this, pending);
  while (!pending.empty()) {
    // Moved out before the pop, because detachNested() pushes to the same vector.
    Value v = std::move(pending.back());
    pending.pop_back();
    detachNested(v, pending);
  }  // each v goes with only flat children left
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::null: return true;
    case Kind::boolean: return a.asBool() == b.asBool();
    // As doubles, 0 equals -0 and NaN does not equal itself.
    case Kind::number: return a.asDouble() == b.asDouble();
    case Kind::string: return a.asString() == b.asString();
    case Kind::array: return a.asArray() == b.asArray();
    case Kind::object: {
      const Object& x = a.asObject();
      const Object& y = b.asObject();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const Member& m, const Member& n) { return m.key == n.key && m.value == n.value; });
    }
  }
  return false;
}

void normalize(Value& v) {
  if (v.isArray()) {
    for (Value& e : v.asArray()) normalize(e);
    return;
  }
  if (!v.isObject()) return;
  Object& obj = v.asObject();
  // Children come first: the early return below would skip them when this object is already in
  // order.
  for (Member& m : obj) normalize(m.value);
  if (detail::isStrictlySorted(obj)) return;
  Object sorted;
  sorted.reserve(obj.size());
  for (size_t i : detail::canonicalOrder(obj)) sorted.push_back(std::move(obj[i]));
  obj = std::move(sorted);
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::null: return "null";
    case Kind::boolean: return "boolean";
    case Kind::number: return "number";
    case Kind::string: return "string";
    case Kind::array: return "array";
    case Kind::object: return "object";
  }
  return "value";
}

}  // namespace parlora::json
