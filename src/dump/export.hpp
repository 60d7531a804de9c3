// The company export: the chosen scopes and the driver that writes the
// company folder tree (company.yml, agents/, records/, whatsapp_accounts/).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.hpp"
#include "support/error.hpp"

namespace parlora::dump {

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

// Turns the positional words of `dump` into scopes: each word trimmed and
// lower-cased; none gives {all}. The first unknown word fails with
// `unknown dump scope "word" (want company, agents, records, whatsapp_accounts, all)`
// quoting the word as given.
parlora::Result<Options> ParseScopes(const std::vector<std::string>& args);

// Fetches the profile, creates a new company folder under `outDir` ("."
// when empty; created with its parents) and runs the chosen steps in the
// fixed order company, agents, records, whatsapp_accounts. The first error
// stops the export and is returned; what was written stays on disk.
parlora::Result<Result> Run(client::Client& c, std::string_view outDir, const Options& opts);

}  // namespace parlora::dump
