// Customer agents and their callable functions (read only). Archived agents
// appear only when asked for with archived=true; an agent's own function list
// is made from the functions that link to it.
#include <algorithm>

#include "objects.hpp"
#include "routes.hpp"

namespace parlora::sandbox {

namespace {

// Answers two read requests from the lists in the call's state. Each handler filters its list by
// query parameters, collects the matches, and replies with them sorted by name plus their count.
// For agents, the functions that name the agent in `company_agents` are gathered by linksTo and
// put into the returned entry as `company_agent_functions`.
bool linksTo(const json::Value& function, std::string_view agentId) {
  return std::ranges::any_of(listOf(function, "company_agents"),
                             [&](const json::Value& ref) { return textOf(ref, "id") == agentId; });
}

// An absent or empty `q` matches everything. Otherwise one of the `keys` must contain it, as
// containsFold judges.
bool matchesQuery(const json::Value& item, const std::string* q, std::initializer_list<std::string_view> keys) {
  if (!q || q->empty()) return true;
  return std::ranges::any_of(keys, [&](std::string_view key) { return containsFold(textOf(item, key), *q); });
}

// Absent or empty counts as false. Values other than true, 1, false and 0 are refused, so "TRUE"
// is an error.
Checked<bool> archivedParam(const Request& r) {
  const std::string* v = r.param("archived");
  if (!v || v->empty() || *v == "false" || *v == "0") return false;
  if (*v == "true" || *v == "1") return true;
  return invalid("archived must be true or false");
}

// The sort is stable, so items with equal names keep their order from the state.
json::Value sortedByName(json::Array list) {
  std::ranges::stable_sort(list, [](const json::Value& a, const json::Value& b) { return textOf(a, "name") < textOf(b, "name"); });
  return list;
}

Outcome listAgents(Call& c) {
  PARLORA_TRY_ASSIGN(auto archived, archivedParam(c.request));
  const std::string* status = c.request.param("status");
  json::Array picked;
  for (const json::Value& agent : listOf(c.state, "agents")) {
    // The flag chooses one group or the other: archived=true leaves out the agents that are not
    // archived. Asking for status=archived without the flag therefore gives an empty list.
    if ((textOf(agent, "status") == "archived") != archived) continue;
    if (status && !status->empty() && textOf(agent, "status") != *status) continue;
    if (!matchesQuery(agent, c.request.param("q"), {"name", "description"})) continue;
    json::Value out = agent;
    json::Array functions;
    for (const json::Value& f : listOf(c.state, "agent_functions")) {
      if (linksTo(f, textOf(agent, "id"))) functions.push_back(f);
    }
    out.set("company_agent_functions", std::move(functions));
    picked.push_back(std::move(out));
  }
  // Taken before `picked` is moved from: the reply's members are built left to right, so a size()
  // call inside it would come after the move.
  size_t count = picked.size();
  return Reply{sortedByName(std::move(picked)), makeObject({{"count", json::Value::integer(static_cast<int64_t>(count))}})};
}

Outcome listAgentFunctions(Call& c) {
  const std::string* status = c.request.param("status");
  json::Array picked;
  for (const json::Value& f : listOf(c.state, "agent_functions")) {
    if (status && !status->empty() && textOf(f, "status") != *status) continue;
    if (!matchesQuery(f, c.request.param("q"), {"name", "title", "description"})) continue;
    picked.push_back(f);
  }
  size_t count = picked.size();
  return Reply{sortedByName(std::move(picked)), makeObject({{"count", json::Value::integer(static_cast<int64_t>(count))}})};
}

}  // namespace

std::vector<Route> agentRoutes() {
  return {
      {"GET", {"agents"}, false, listAgents},
      {"GET", {"agent-functions"}, false, listAgentFunctions},
  };
}

}  // namespace parlora::sandbox
