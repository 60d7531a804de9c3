// What every hostile case must end in, and a guard that turns a hang into a
// quick failure instead of a stuck test run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/cli_run.hpp"

namespace parlora::robustness {

using cli::testing::CliRun;

// Status 1, nothing on standard output, and standard error exactly one short
// line that begins with "error: " and holds `needle`.
inline ::testing::AssertionResult failsWithOneErrorLine(const CliRun& r, std::string_view needle) {
  auto bad = [&r](std::string_view why) {
    return ::testing::AssertionFailure()
           << why << "\n  status: " << r.status << "\n  stdout (" << r.out.size()
           << " bytes): " << r.out.substr(0, 300) << "\n  stderr (" << r.err.size()
           << " bytes): " << r.err.substr(0, 300);
  };
  if (r.status != 1) return bad("exit status is not 1");
  if (!r.out.empty()) return bad("standard output is not empty");
  if (!r.err.starts_with("error: ")) return bad("standard error does not begin with \"error: \"");
  if (std::count(r.err.begin(), r.err.end(), '\n') != 1 || !r.err.ends_with('\n')) {
    return bad("standard error is not exactly one line");
  }
  if (r.err.size() > 1000) return bad("the error line is longer than 1000 bytes");
  if (r.err.find(needle) == std::string::npos)
    return bad("standard error lacks \"" + std::string(needle) + "\"");
  return ::testing::AssertionSuccess();
}

// Runs the front end in-process on a thread of its own; a run that has not
// ended after `limit` ends the whole test program with a message, so that a
// hang shows up at once and names its case.
inline CliRun runGuarded(const std::vector<std::string>& args, const cli::Environment& env,
                         const cli::Hooks& hooks, std::string_view label,
                         std::chrono::seconds limit = std::chrono::seconds(90)) {
  std::packaged_task<CliRun()> task([&] { return cli::testing::runCli(args, env, hooks); });
  std::future<CliRun> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "HANG: \"%.*s\" still runs after %lld s\n", static_cast<int>(label.size()),
                 label.data(), static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(3);
  }
  runner.join();
  return done.get();
}

// Hooks with a short overall HTTP deadline.
inline cli::Hooks hooksWithTimeout(std::chrono::milliseconds timeout) {
  cli::Hooks hooks;
  hooks.http.timeout = timeout;
  return hooks;
}

// The environment of a run against `baseURL` with a token.
inline cli::Environment envFor(const std::string& baseURL) {
  return {{"PARLORA_BASE_URL", baseURL}, {"PARLORA_TOKEN", "tok"}};
}

}  // namespace parlora::robustness
