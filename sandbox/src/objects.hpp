// Small accessors for the sandbox state, which is plain JSON: objects looked
// up by key, lists looked up by member name, elements looked up by id.
#pragma once

#include <string>
#include <string_view>

#include "support/json.hpp"

namespace parlora::sandbox {

// The member `key` of `obj` (the last one of that name), or nullptr.
json::Value* field(json::Value& obj, std::string_view key);
const json::Value* field(const json::Value& obj, std::string_view key);

// The string member `key` of `obj`; "" when it is absent or not a string.
std::string textOf(const json::Value& obj, std::string_view key);
// Whether member `key` of `obj` is the boolean true.
bool isTrue(const json::Value& obj, std::string_view key);

// The array member `key` of `state`, made an empty array when missing.
json::Array& listOf(json::Value& state, std::string_view key);
// The array member `key` of `state`; an empty list when missing.
const json::Array& listOf(const json::Value& state, std::string_view key);

// The element of `list` whose "id" is `id`, or nullptr.
json::Value* findById(json::Array& list, std::string_view id);
const json::Value* findById(const json::Array& list, std::string_view id);

// An object built from members (keys kept sorted by json::Value::set).
json::Value makeObject(std::initializer_list<json::Member> members);

// `s` with only its decimal digits: "+65 5550-0101" -> "6555500101".
std::string phoneDigits(std::string_view s);

}  // namespace parlora::sandbox
