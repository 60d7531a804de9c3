// The export steps that Run calls, and the helpers of the agents step.
#pragma once

#include <string>
#include <vector>

#include "client/client.hpp"
#include "client/records.hpp"
#include "dump/export.hpp"
#include "support/error.hpp"

namespace parlora::dump {

// Tells `progress`, when set, what comes next: a request of `step`, or
// item `index` of `total` when those are given.
inline void report(const ProgressFn& progress, std::string_view step, std::string_view what, size_t index = 0,
                   size_t total = 0, std::string_view item = {}) {
  if (progress) progress(Progress{step, what, index, total, item, {}});
}

// Writes company.yml (company, profile and settings) into `root`. The
// settings are fetched before anything is written.
Status dumpCompany(client::Client& c, const std::string& root, const client::Profile& profile,
                   const ProgressFn& progress);

// Writes the agents/ tree.
Status dumpAgents(client::Client& c, const std::string& root, const ProgressFn& progress);

// The agents of the plain, draft and archived lists, merged by ID (a later
// list wins) and sorted by lower-cased name.
parlora::Result<std::vector<client::Agent>> fetchAllAgents(client::Client& c);

// Sorts by the lower-cased name, compared byte by byte; agents with equal
// lower-cased names stay in their given order.
void sortAgentsByName(std::vector<client::Agent>& agents);

// The names listed in an agent's agent.yml: its own functions' names, then
// the names of functions whose CompanyAgents names the agent; each present,
// non-empty name once, as received.
std::vector<std::string> functionNamesForAgent(const std::vector<client::AgentFunction>& all,
                                               const client::Agent& agent);

// Writes {fn}.yml into `functionsDir` (numbered when taken) and, for a CODE
// handler, the code beside it as {fn}_code.js.
Status writeFunctionFiles(const std::string& functionsDir, const client::AgentFunction& fn);

// Makes sure agents/_unlinked exists with functions/, agent.yml and an empty
// instructions.md (written once); returns its path.
parlora::Result<std::string> ensureUnlinkedDir(const std::string& agentsDir);

// Writes the records/ tree; warns when a list came back with the page size.
parlora::Result<std::vector<std::string>> dumpRecords(client::Client& c, const std::string& root,
                                                      const ProgressFn& progress);

// Writes the whatsapp_accounts/ tree, one {phone}.yaml per account.
Status dumpWhatsAppAccounts(client::Client& c, const std::string& root, const ProgressFn& progress);

}  // namespace parlora::dump
