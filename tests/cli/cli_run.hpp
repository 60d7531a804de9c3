// Runs the front end in-process on a command line and captures both streams.
#pragma once

#include <string>
#include <vector>

#include "cli/app.hpp"

namespace parlora::cli::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// `env` stands for the whole process environment.
inline CliRun runCli(const std::vector<std::string>& args, const Environment& env = {},
                     const Hooks& hooks = {}) {
  StringOutput out;
  StringOutput err;
  IO io{out, err};
  CliRun r;
  r.status = run(args, env, io, hooks);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace parlora::cli::testing
