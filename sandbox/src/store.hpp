// The sandbox state as a whole: loading it from a seed or a state file,
// checking it, and saving it atomically.
//
// The state is one JSON object:
//   company_id                  the company's id (string)
//   profile, settings           objects in the service's record forms
//   accounts, chats, messages, chat_bundles, schedules, scheduled_messages,
//   agents, agent_functions, collections, records
//                               arrays of objects, each with a unique "id"
// Messages carry "account_id" and "chat_id", chats "account_id", records
// "collection_id", chat bundles a "chats" list of chat ids, agent functions
// their "company_agents" ({id, name}). An agent's own function list is not
// stored: it is worked out from the functions' links when agents are listed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dates.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace parlora::sandbox {

// The demo company built into the program (sandbox/seed/demo.json).
std::string_view embeddedSeed();

// Replaces "{{today}}", "{{today+N}}" and "{{today-N}}" inside every string of
// `v` with the UTC day `today` moved by N days (YYYY-MM-DD), so that a seed
// always holds fresh dates.
void resolveDayPlaceholders(json::Value& v, Day today);

// Parses a state text and checks it: every member present with its JSON type,
// ids present and unique, references resolved, and every list readable as the
// client's records. The error names the first fault.
Result<json::Value> parseState(std::string_view text);

// Where the state comes from: the state file when it exists, else the seed
// file, else the embedded seed. Seeds have their day placeholders resolved.
struct StateSource {
  std::optional<std::filesystem::path> stateFile;
  std::optional<std::filesystem::path> seedFile;
};
Result<json::Value> loadState(const StateSource& source, Day today);

// Writes `state` to `file` atomically: a temporary file in the same folder,
// flushed to disk, then renamed over `file`.
Status saveState(const std::filesystem::path& file, const json::Value& state);

}  // namespace parlora::sandbox
