/*
 * Reads and edits the sandbox state as plain JSON, treating members that are absent or of the
 * wrong type as empty or false. The readers build on the lookup by key, and findById uses textOf
 * to compare ids.
 */
#include "objects.hpp"

namespace parlora::sandbox {

// Reuses the const lookup; dropping const is allowed because `obj` itself came in as non-const.
json::Value* field(json::Value& obj, std::string_view key) { return const_cast<json::Value*>(obj.find(key)); }

const json::Value* field(const json::Value& obj, std::string_view key) { return obj.find(key); }

std::string textOf(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v && v->isString() ? v->asString() : std::string();
}

bool isTrue(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v && v->isBool() && v->asBool();
}

json::Array& listOf(json::Value& state, std::string_view key) {
  json::Value* v = field(state, key);
  // A member of another type is replaced by an empty array, so its old value is lost.
  if (!v || !v->isArray()) v = &state.set(std::string(key), json::Array{});
  return v->asArray();
}

const json::Array& listOf(const json::Value& state, std::string_view key) {
  // Static, so the returned reference stays valid after the call.
  static const json::Array empty;
  const json::Value* v = state.find(key);
  return v && v->isArray() ? v->asArray() : empty;
}

// Returns a pointer into `list`, which adding or removing elements can invalidate. An empty `id`
// matches an element without a text id.
json::Value* findById(json::Array& list, std::string_view id) {
  for (json::Value& e : list) {
    if (textOf(e, "id") == id) return &e;
  }
  return nullptr;
}

const json::Value* findById(const json::Array& list, std::string_view id) {
  for (const json::Value& e : list) {
    if (textOf(e, "id") == id) return &e;
  }
  return nullptr;
}

json::Value makeObject(std::initializer_list<json::Member> members) {
  json::Value obj = json::Object{};
  for (const json::Member& m : members) obj.set(m.key, m.value);
  return obj;
}

std::string phoneDigits(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

}  // namespace parlora::sandbox
