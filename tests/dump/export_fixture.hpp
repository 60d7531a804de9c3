// A fake service holding one whole company for the export tests, and a
// folder-tree snapshot to compare exports with the golden tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/client.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::dump::exportkit {

// Serves the profile, settings, agents (plain, draft and archived lists),
// agent functions, three collections with their records and four accounts.
class CompanyServer {
 public:
  CompanyServer();
  testkit::FakeServer& server() { return server_; }
  client::Client client();
  // "METHOD target" of every request received, in order.
  std::vector<std::string> requestLines() const;

 private:
  testkit::FakeServer server_;
};

// Every folder and file under `root`: "0755 agents/" or "0644 company.yml",
// sorted by path.
// The mode bits of `p` (0755 for a folder and 0644 for a file on Windows).
unsigned modeOf(const std::filesystem::path& p);

std::vector<std::string> listTree(const std::string& root);
// The contents of every file under `root`, by relative path.
std::map<std::string, std::string> readTree(const std::string& root);

// Compares the tree under `root` with tests/golden/dump/<name> (manifest and
// files); with PARLORA_UPDATE_GOLDEN=1 rewrites the golden copy instead.
void expectGoldenTree(const std::string& root, const std::string& name);

}  // namespace parlora::dump::exportkit
