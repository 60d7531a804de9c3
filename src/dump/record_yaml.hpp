// Service records as YAML nodes: every field, in the record's field order,
// under its field name in lower case (PhoneNumber -> phonenumber).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/records.hpp"
#include "dump/yaml.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace parlora::dump {

// One field value as YAML: absent texts, flags, integers and nullable
// records are null; an absent list is [] and an absent JSON object {}.
inline yaml::Node fieldNode(const std::string& s) { return yaml::Node::text(s); }
inline yaml::Node fieldNode(const std::optional<std::string>& s) { return yaml::Node::optText(s); }
inline yaml::Node fieldNode(bool b) { return yaml::Node::boolean(b); }
inline yaml::Node fieldNode(const std::optional<bool>& b) { return yaml::Node::optBool(b); }
inline yaml::Node fieldNode(int64_t i) { return yaml::Node::integer(i); }
inline yaml::Node fieldNode(const std::optional<int64_t>& i) {
  return i ? yaml::Node::integer(*i) : yaml::Node::null();
}
inline yaml::Node fieldNode(const json::Value& v) { return yaml::Node::fromJSON(v); }
inline yaml::Node fieldNode(const std::optional<json::Object>& o) {
  return o ? yaml::Node::fromJSON(json::Value(*o)) : yaml::Node::mapping({});
}
template <class T>
yaml::Node fieldNode(const std::optional<std::vector<T>>& list);
template <class R>
  requires client::isRecord<R>
yaml::Node fieldNode(const R& record);
template <class R>
  requires client::isRecord<R>
yaml::Node fieldNode(const std::optional<R>& record);

// A whole record as a YAML record node.
template <class R>
  requires client::isRecord<R>
yaml::Node recordNode(const R& record) {
  yaml::Entries fields;
  client::forEachField(record, [&](std::string_view name, std::string_view, const auto& value) {
    fields.push_back({text::toLower(name), fieldNode(value)});
  });
  return yaml::Node::record(std::move(fields));
}

template <class T>
yaml::Node fieldNode(const std::optional<std::vector<T>>& list) {
  yaml::Sequence items;
  if (list) {
    items.reserve(list->size());
    for (const T& item : *list) items.push_back(fieldNode(item));
  }
  return yaml::Node::sequence(std::move(items));
}

template <class R>
  requires client::isRecord<R>
yaml::Node fieldNode(const R& record) {
  return recordNode(record);
}

template <class R>
  requires client::isRecord<R>
yaml::Node fieldNode(const std::optional<R>& record) {
  return record ? recordNode(*record) : yaml::Node::null();
}

}  // namespace parlora::dump
