// The company export: the chosen scopes and the driver that writes the
// company folder tree (company.yml, agents/, records/, whatsapp_accounts/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.hpp"
#include "support/error.hpp"

namespace parlora::dump {

// Page size of the collection and record lists; a list this long may have
// been cut short by the service.
inline constexpr int64_t kExportPageSize = 100;

// The columns of a collection's CSV table that come first, in this order,
// when some record has them; the other keys follow in byte order.
inline constexpr std::string_view kRecordColumns[] = {"id",     "name",          "title",        "description",
                                                      "status", "collection_id", "date_created", "date_updated"};

// The chosen export scopes.
struct Options {
  // Lower-case scope words: company, agents, records, whatsapp_accounts,
  // all. An empty set counts as {all}.
  std::set<std::string> Scopes;

  // True when the set holds "all" (or is empty) or holds `scope`.
  bool wants(std::string_view scope) const;
};

// What a successful export returns.
struct Result {
  std::string RootPath;               // the company folder that was created
  std::vector<std::string> Warnings;  // in the order the steps produced them
};

// What the export is doing, told before each request and each item so that
// a front end can show it. The texts live only during the call.
struct Progress {
  std::string_view step;  // "profile", or the running step's scope word
  std::string_view what;  // "fetching settings", "agent", "collection", ...
  size_t index = 0;       // the item's number, from 1; 0 when not counting items
  size_t total = 0;       // how many items there are
  std::string_view item;  // the item's name as the service gave it; may hold anything
  // Told once, right after the company folder was created: its path. No
  // interruption comes between the two (platform::InterruptsHeld).
  std::string_view folder;
};
using ProgressFn = std::function<void(const Progress&)>;

// Turns the positional words of `dump` into scopes: each word trimmed and
// lower-cased; none gives {all}. The first unknown word fails with
// `unknown dump scope "word" (want company, agents, records, whatsapp_accounts, all)`
// quoting the word as given.
parlora::Result<Options> ParseScopes(const std::vector<std::string>& args);

// Fetches the profile, creates a new company folder under `outDir` ("."
// when empty; created with its parents) and runs the chosen steps in the
// fixed order company, agents, records, whatsapp_accounts. The first error
// stops the export and is returned; what was written stays on disk.
// `progress`, when set, is told what is being done as the export goes.
parlora::Result<Result> Run(client::Client& c, std::string_view outDir, const Options& opts,
                            const ProgressFn& progress = {});

}  // namespace parlora::dump
