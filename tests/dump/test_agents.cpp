/*
 * Checks which function names an agent gets, the order agents are sorted in, how function files
 * are numbered and how the _unlinked folder is set up. The first two tests work on values in
 * memory; the other two write into their own TempDir and read the files back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/records.hpp"
#include "dump/steps.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::dump {
namespace {

using client::Agent;
using client::AgentFunction;
using client::AgentRef;

// An empty ID list still sets CompanyAgents, to an empty list rather than null.
AgentFunction fn(std::optional<std::string> name, std::vector<std::string> agentIDs) {
  AgentFunction f;
  f.Name = std::move(name);
  std::vector<AgentRef> refs;
  for (auto& id : agentIDs) refs.push_back(AgentRef{std::move(id), std::nullopt});
  f.CompanyAgents = std::move(refs);
  return f;
}

TEST(FunctionNamesForAgent, OwnListFirstThenLinkedOnceEachAsReceived) {
  Agent agent;
  agent.ID = "ag-1";
  // Missing and empty names are dropped, two spaces count as a name, and the second Lookup is a
  // repeat.
  agent.Functions = std::vector<AgentFunction>{fn("Lookup", {}), fn(std::nullopt, {}), fn("", {}),
                                               fn("  ", {}), fn("Lookup", {})};
  // Names compare with case, so lookup joins Lookup. Notify keeps its spaces and appears once
  // though ag-1 is listed twice.
  const std::vector<AgentFunction> all = {fn("other", {"ag-2"}), fn("lookup", {"ag-2", "ag-1"}),
                                          fn("  ", {"ag-1"}), fn(" Notify ", {"ag-1", "ag-1"}),
                                          fn(std::nullopt, {"ag-1"})};
  EXPECT_EQ(functionNamesForAgent(all, agent), (std::vector<std::string>{"Lookup", "  ", "lookup", " Notify "}));
  Agent lonely;
  lonely.ID = "ag-9";
  EXPECT_TRUE(functionNamesForAgent(all, lonely).empty());
}

TEST(SortAgentsByName, ComparesLowerCasedNamesByBytes) {
  std::vector<Agent> agents;
  // The capital with the umlaut starts with byte 0xC3, above the ASCII letters, so it sorts after
  // zebra.
  for (const char* name : {"zebra", "\xC3\x84pfel", "Beta", "alpha", "ALPHA2", ""}) {
    Agent a;
    a.Name = name;
    agents.push_back(a);
  }
  sortAgentsByName(agents);
  std::vector<std::string> names;
  for (const Agent& a : agents) names.push_back(a.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "alpha", "ALPHA2", "Beta", "zebra", "\xC3\x84pfel"}));
}

TEST(WriteFunctionFiles, CodeFileFollowsTheNumberedYamlName) {
  testkit::TempDir tmp;
  const std::string dir = (tmp.path() / "functions").string();
  AgentFunction f = fn("lookup", {});
  f.Handler = "\tcode ";
  f.Code = "1";
  ASSERT_TRUE(writeFunctionFiles(dir, f));
  // The name is taken now, so this write becomes lookup_2; a null Code still gives an empty
  // script.
  f.Code = std::nullopt;
  ASSERT_TRUE(writeFunctionFiles(dir, f));
  EXPECT_EQ(tmp.read("functions/lookup_code.js"), "1");
  EXPECT_EQ(tmp.read("functions/lookup_2_code.js"), "");
  EXPECT_EQ(tmp.read("functions/lookup_2.yml").find("code:"), std::string::npos);

  // Not the code handler, so the YAML carries the null itself and no script appears.
  f.Handler = "codes";
  ASSERT_TRUE(writeFunctionFiles(dir, f));
  EXPECT_NE(tmp.read("functions/lookup_3.yml").find("code: null\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "functions/lookup_3_code.js"));
}

TEST(EnsureUnlinkedDir, WritesItsFilesOnce) {
  testkit::TempDir tmp;
  const std::string agents = (tmp.path() / "agents").string();
  auto dir = ensureUnlinkedDir(agents);
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, testkit::nativePath(agents + "/_unlinked"));
  // This edit would be lost if the second call wrote the file again.
  tmp.write("agents/_unlinked/agent.yml", "edited\n");
  ASSERT_TRUE(ensureUnlinkedDir(agents));
  EXPECT_EQ(tmp.read("agents/_unlinked/agent.yml"), "edited\n");
  EXPECT_EQ(tmp.read("agents/_unlinked/instructions.md"), "");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "agents/_unlinked/functions"));
}

}  // namespace
}  // namespace parlora::dump
