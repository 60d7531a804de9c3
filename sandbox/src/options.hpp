// The command line of parlora-sandbox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace parlora::sandbox {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port chosen by the system
  std::string token;
  std::optional<std::filesystem::path> stateFile;
  std::optional<std::filesystem::path> seedFile;  // the built-in demo company when absent
  bool logRequests = false;
  bool help = false;
};

// The usage text printed by --help.
std::string usageText();

// Reads the arguments after the program name; the token falls back to
// `envToken` (PARLORA_SANDBOX_TOKEN). Fails with a one-line message.
Result<Options> parseOptions(const std::vector<std::string>& args, const std::string& envToken);

}  // namespace parlora::sandbox
