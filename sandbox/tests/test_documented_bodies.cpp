// The request bodies the manual pages document, sent by the tool (in this
// process) to the parlora-sandbox program: each example body is accepted,
// and a body without the keys a requirement names is refused naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "cli/root.hpp"
#include "harness.hpp"

namespace parlora::sandbox::testing {
namespace {

void collectBodies(const cli::Command& cmd, std::vector<const cli::Command*>& out) {
  if (cmd.body) out.push_back(&cmd);
  for (const cli::Command* c : cmd.listedChildren()) collectBodies(*c, out);
}

struct Outcome {
  int status;
  std::string err;
};

TEST(DocumentedBodies, AgreeWithTheSandbox) {
  SandboxProcess sandbox({"--token", "doc-token"});
  ASSERT_FALSE(sandbox.url().empty());
  const cli::Environment env = {{"PARLORA_TOKEN", "doc-token"}, {"PARLORA_BASE_URL", sandbox.url()}};
  const cli::RootCommand root = cli::buildRoot({});
  std::vector<const cli::Command*> commands;
  collectBodies(*root.command, commands);
  ASSERT_FALSE(commands.empty());

  for (const cli::Command* cmd : commands) {
    const cli::BodyDoc& doc = *cmd->body;
    // `parlora <path> <args> --body <body>`
    const auto send = [&](const json::Value& body) {
      std::vector<std::string> args;
      for (const cli::Command* c = cmd; c->parent() != nullptr; c = c->parent()) args.insert(args.begin(), c->name());
      args.insert(args.end(), doc.exampleArgs.begin(), doc.exampleArgs.end());
      args.push_back("--body");
      args.push_back(*json::toCompact(body));
      cli::StringOutput out;
      cli::StringOutput err;
      cli::IO io{out, err};
      return Outcome{cli::run(args, env, io), err.str()};
    };
    auto example = json::parse(doc.example);
    ASSERT_TRUE(example) << cmd->path();
    const Outcome accepted = send(*example);
    EXPECT_EQ(accepted.status, 0) << cmd->path() << ": " << accepted.err;

    for (const cli::BodyRule& rule : doc.rules) {
      // A rule with a condition is tried when the example is of its kind.
      json::Value without = *example;
      bool present = false;
      for (const std::string& key : rule.keys) {
        present = present || without.find(key) != nullptr;
        std::erase_if(without.asObject(), [&](const json::Member& m) { return m.key == key; });
      }
      if (!rule.when.empty() && !present) continue;
      const Outcome refused = send(without);
      EXPECT_EQ(refused.status, 1) << cmd->path() << " without " << rule.keys.front();
      EXPECT_NE(refused.err.find(rule.keys.front()), std::string::npos) << cmd->path() << ": " << refused.err;
    }
  }
}

}  // namespace
}  // namespace parlora::sandbox::testing
