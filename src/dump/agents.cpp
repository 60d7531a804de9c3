// The agents tree: agents/{name}/agent.yml, instructions.md, functions/, and
// agents/_unlinked for functions that no exported agent uses.
#include <algorithm>
#include <map>
#include <set>

#include "dump/fsutil.hpp"
#include "dump/steps.hpp"
#include "dump/yaml.hpp"
#include "platform/paths.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

using client::Agent;
using client::AgentFunction;
using yaml::Node;

// Serves both as the folder's name and as the "name" value in its agent.yml.
constexpr std::string_view kUnlinkedFolder = "_unlinked";

// Functions appear by name alone, in the order given; their details go into files of their own.
// The system instructions are left out because writeAgentFolder puts them into instructions.md.
Node agentNode(const Agent& agent, const std::vector<std::string>& functionNames) {
  yaml::Sequence names;
  for (const std::string& name : functionNames) names.push_back(Node::text(name));
  return Node::mapping({
      {"date_created", Node::optText(agent.DateCreated)},
      {"date_updated", Node::optText(agent.DateUpdated)},
      {"description", Node::optText(agent.Description)},
      {"enabled", Node::optBool(agent.Enabled)},
      {"functions", Node::sequence(std::move(names))},
      {"id", Node::text(agent.ID)},
      {"is_default", Node::optBool(agent.IsDefault)},
      {"name", Node::text(agent.Name)},
      {"status", Node::optText(agent.Status)},
      {"web_search_enabled", Node::optBool(agent.WebSearchEnabled)},
  });
}

Node functionNode(const AgentFunction& fn, bool codeHandled) {
  yaml::Entries entries = {
      {"date_created", Node::optText(fn.DateCreated)},
      {"date_updated", Node::optText(fn.DateUpdated)},
      {"description", Node::optText(fn.Description)},
      {"handler", Node::optText(fn.Handler)},
      {"handover_to_human", Node::optBool(fn.HandoverToHuman)},
      {"http_method", Node::optText(fn.HTTPMethod)},
      {"id", Node::text(fn.ID)},
      {"name", Node::optText(fn.Name)},
      {"notify_company_email", Node::optBool(fn.NotifyCompanyEmail)},
      {"schema_definition", Node::fromJSON(fn.SchemaDefinition)},
      {"sort", Node::fromJSON(fn.Sort)},
      {"status", Node::optText(fn.Status)},
      {"title", Node::optText(fn.Title)},
      {"url", Node::optText(fn.URL)},
  };
  // Code stays in the YAML only for functions with another handler or none. For the "CODE" handler
  // writeFunctionFiles puts it into a separate .js file, so both must use the same codeHandled
  // value.
  if (!codeHandled) entries.push_back({"code", Node::optText(fn.Code)});
  return Node::mapping(std::move(entries));
}

// Blanks around the handler and its letter case do not matter: " code " counts as "CODE". A
// function without a handler is not code handled.
bool isCodeHandled(const AgentFunction& fn) {
  return fn.Handler && text::toUpper(text::trimSpace(*fn.Handler)) == "CODE";
}

Status writeAgentFolder(const std::string& dir, const Agent& agent,
                        const std::vector<AgentFunction>& functions) {
  // The names come from the complete function list as well as from the agent, so all functions
  // must be fetched before the first agent folder is written.
  const std::string yamlText = yaml::WriteYAML(agentNode(agent, functionNamesForAgent(functions, agent)));
  PARLORA_TRY(WriteFile(platform::joinPath(dir, "agent.yml"), yamlText));
  PARLORA_TRY(WriteFile(platform::joinPath(dir, "instructions.md"), agent.SystemInstructions.value_or("")));
  return makeDirAll(platform::joinPath(dir, "functions"));
}

// The folders a function is written into: those of the exported agents in
// its CompanyAgents (a repeated agent repeats its folder), else _unlinked.
parlora::Result<std::vector<std::string>> targetFolders(const AgentFunction& fn,
                                                        const std::map<std::string, std::string>& folderByID,
                                                        const std::string& agentsDir) {
  std::vector<std::string> targets;
  if (fn.CompanyAgents) {
    for (const client::AgentRef& ref : *fn.CompanyAgents) {
      // An ID missing from folderByID belongs to an agent that was not exported, and is skipped. A
      // function linked to one exported and one unknown agent gets one folder; with unknown agents
      // alone it falls through to _unlinked.
      if (auto it = folderByID.find(ref.ID); it != folderByID.end()) targets.push_back(it->second);
    }
  }
  // The _unlinked folder is created here, on first need, so a dump in which each function has an
  // exported agent does not get one from this step.
  if (targets.empty()) {
    PARLORA_TRY_ASSIGN(auto unlinked, ensureUnlinkedDir(agentsDir));
    targets.push_back(unlinked);
  }
  return targets;
}

}  // namespace

void sortAgentsByName(std::vector<Agent>& agents) {
  std::vector<std::pair<std::string, Agent>> keyed;
  keyed.reserve(agents.size());
  // std::move only casts here: the lower-case key is computed before the pair's constructor moves
  // the agent out. Storing the key also saves lowering names again at each comparison.
  for (Agent& a : agents) keyed.emplace_back(text::toLower(a.Name), std::move(a));
  // Stability matters for names that differ only in case or not at all: they keep the order they
  // came in, which from fetchAllAgents is the order of their IDs.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  agents.clear();
  for (auto& [key, agent] : keyed) agents.push_back(std::move(agent));
}

parlora::Result<std::vector<Agent>> fetchAllAgents(client::Client& c) {
  struct Listing {
    client::Archived archived;
    std::string_view status;
  };
  static constexpr Listing kListings[] = {
      {client::Archived::no, ""}, {client::Archived::no, "draft"}, {client::Archived::yes, ""}};
  // Keyed by ID so that an agent returned by several listings is kept once, with the copy from the
  // latest listing winning. The map also yields agents in ID order, which makes the result
  // independent of the order the server sent them in.
  std::map<std::string, Agent> byID;
  for (const Listing& l : kListings) {
    PARLORA_TRY_ASSIGN(auto agents, c.ListAgents(l.archived, l.status, ""));
    for (Agent& a : agents) byID.insert_or_assign(a.ID, std::move(a));
  }
  std::vector<Agent> all;
  all.reserve(byID.size());
  for (auto& [id, agent] : byID) all.push_back(std::move(agent));
  sortAgentsByName(all);
  return all;
}

// Joins the two places that record a link: the agent's own list, then the functions whose
// CompanyAgents name the agent. With a and b in the first and b and c in the second, the result is
// a, b, c.
std::vector<std::string> functionNamesForAgent(const std::vector<AgentFunction>& all, const Agent& agent) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  auto add = [&](const std::optional<std::string>& name) {
    // Duplicates are judged by name, not by ID, so two functions of the same name are listed once.
    // Missing and empty names are dropped.
    if (name && !name->empty() && seen.insert(*name).second) names.push_back(*name);
  };
  if (agent.Functions) {
    for (const AgentFunction& fn : *agent.Functions) add(fn.Name);
  }
  for (const AgentFunction& fn : all) {
    if (!fn.CompanyAgents) continue;
    for (const client::AgentRef& ref : *fn.CompanyAgents) {
      if (ref.ID == agent.ID) add(fn.Name);
    }
  }
  return names;
}

Status writeFunctionFiles(const std::string& functionsDir, const AgentFunction& fn) {
  std::string base(kUnnamed);
  if (fn.Name && !text::isBlank(*fn.Name)) base = std::string(text::trimSpace(*fn.Name));
  const bool codeHandled = isCodeHandled(fn);

  PARLORA_TRY_ASSIGN(auto path, UniqueFilePath(functionsDir, base, ".yml"));
  PARLORA_TRY(WriteFile(path, yaml::WriteYAML(functionNode(fn, codeHandled))));
  if (!codeHandled) return {};

  // The code file takes its name from the path actually chosen, not from base, so the pair stays
  // recognisable: lookup.yml goes with lookup_code.js. The stem is a view into path, which must
  // outlive it, and removing the suffix relies on the ".yml" passed above.
  std::string_view stem = platform::baseName(path);
  stem.remove_suffix(std::string_view(".yml").size());
  return WriteFile(platform::joinPath(functionsDir, std::string(stem) + "_code.js"), fn.Code.value_or(""));
}

parlora::Result<std::string> ensureUnlinkedDir(const std::string& agentsDir) {
  const std::string dir = platform::joinPath(agentsDir, kUnlinkedFolder);
  PARLORA_TRY(makeDirAll(platform::joinPath(dir, "functions")));
  const std::string agentFile = platform::joinPath(dir, "agent.yml");
  PARLORA_TRY_ASSIGN(auto exists, pathExists(agentFile));
  // Called once for each unlinked function, so an existing agent.yml means the folder's own files
  // were written earlier and are left alone.
  if (exists) return dir;
  const Node doc = Node::mapping({
      {"description", Node::text("Agent functions not linked to any dumped agent")},
      {"name", Node::text(std::string(kUnlinkedFolder))},
  });
  PARLORA_TRY(WriteFile(agentFile, yaml::WriteYAML(doc)));
  PARLORA_TRY(WriteFile(platform::joinPath(dir, "instructions.md"), ""));
  return dir;
}

Status dumpAgents(client::Client& c, const std::string& root, const ProgressFn& progress) {
  constexpr std::string_view kStep = "agents";
  report(progress, kStep, "fetching agents");
  PARLORA_TRY_ASSIGN(auto agents, fetchAllAgents(c));
  report(progress, kStep, "fetching functions");
  PARLORA_TRY_ASSIGN(auto functions, c.ListAgentFunctions("", ""));
  const std::string agentsDir = platform::joinPath(root, "agents");
  PARLORA_TRY(makeDirAll(agentsDir));

  // Filled completely by the agent loop before the function loop reads it. Were the two
  // interleaved, a function could land in _unlinked merely because its agent's folder came later.
  std::map<std::string, std::string> folderByID;
  size_t index = 0;
  for (const Agent& agent : agents) {
    report(progress, kStep, "agent", ++index, agents.size(), agent.Name);
    PARLORA_TRY_ASSIGN(auto dir, UniqueDir(agentsDir, agent.Name));
    folderByID[agent.ID] = dir;
    PARLORA_TRY(writeAgentFolder(dir, agent, functions));
  }
  index = 0;
  for (const AgentFunction& fn : functions) {
    report(progress, kStep, "function", ++index, functions.size(),
           fn.Name ? std::string_view(*fn.Name) : std::string_view());
    PARLORA_TRY_ASSIGN(auto targets, targetFolders(fn, folderByID, agentsDir));
    // A function shared by several exported agents is written in full into each one's folder, so
    // each agent folder can be read by itself.
    for (const std::string& target : targets) {
      PARLORA_TRY(writeFunctionFiles(platform::joinPath(target, "functions"), fn));
    }
  }
  return {};
}

}  // namespace parlora::dump
