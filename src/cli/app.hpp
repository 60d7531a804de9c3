// The front end's entry: runs one command line on injected arguments,
// environment and streams, and returns the exit status (0 or 1).
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "client/http.hpp"

namespace parlora::cli {

using Environment = std::map<std::string, std::string>;

struct IO {
  std::ostream& out;
  std::ostream& err;
};

// What tests may change about the process: HTTP options (short timeouts, a
// test CA) and whether the platform check of the desktop shell runs.
struct Hooks {
  http::Options http;
};

// `args` are the words after the program name.
int run(const std::vector<std::string>& args, const Environment& env, IO& io,
        const Hooks& hooks = {});

}  // namespace parlora::cli
