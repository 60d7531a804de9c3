// Helpers for documenting the JSON request bodies of the write commands in
// their manual pages, from the record field tables where a body sets fields
// of the record the service gives back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "client/records.hpp"

namespace parlora::cli {

// How often a recurring schedule sends, as the service names it.
inline constexpr std::string_view kFrequencies = "daily|weekly|monthly|yearly";

// The body key `key`, which sets the field of record R with that JSON key:
// its JSON type comes from R's field table (empty when R has none, which the
// manual page tests refuse). `text` says what it holds.
template <class R>
ManEntry recordKey(std::string key, std::string text = "") {
  std::string type = client::fieldJSONType<R>(key);
  return ManEntry{.term = std::move(key), .type = std::move(type), .text = std::move(text)};
}

// The keys of record R named in `keys`, in that order, each as recordKey
// makes it with an empty text.
template <class R>
std::vector<ManEntry> recordKeys(std::initializer_list<std::string_view> keys) {
  std::vector<ManEntry> out;
  for (const std::string_view key : keys) out.push_back(recordKey<R>(std::string(key)));
  return out;
}

// Whether `doc` requires `key` on its own: a rule without a condition names
// it alone.
bool isRequiredKey(const BodyDoc& doc, std::string_view key);

}  // namespace parlora::cli
