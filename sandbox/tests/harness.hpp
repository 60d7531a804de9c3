// Test helpers for the sandbox: an in-process service on the demo seed with a
// fixed clock, and child processes (the sandbox server, the parlora CLI).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service.hpp"
#include "support/json.hpp"
#include "testkit/process.hpp"

namespace parlora::sandbox::testing {

using namespace std::chrono_literals;

// Wednesday 2025-05-14, 10:00:00 UTC.
inline const Seconds kNow = Seconds{std::chrono::sys_days{std::chrono::year{2025} / 5 / 14}} + std::chrono::hours{10};
inline constexpr std::string_view kToken = "test-token";

// The built-in demo company with its dates resolved against kNow.
json::Value demoState();

// A service on the demo state, answering as of kNow.
class Harness {
 public:
  explicit Harness(std::optional<std::filesystem::path> stateFile = std::nullopt);

  // One request; `target` is a raw path with query, e.g. "/rest-api/chats?pagesize=5".
  Response call(std::string_view method, std::string_view target, std::string_view body = "",
                std::optional<std::string> authorization = std::nullopt);
  // call() that expects a 2xx status and returns the parsed envelope.
  json::Value ok(std::string_view method, std::string_view target, std::string_view body = "");
  // The id of the element of state list `list` whose `key` is `value`.
  std::string idOf(std::string_view list, std::string_view key, std::string_view value);

  Service service;
};

// The parsed body of a response (a failed parse fails the test).
json::Value parsed(const Response& r);

using testkit::ProcessResult;

// Runs `argv` to its end (killed after `timeout`) with `env` added to this
// process's environment ("NAME=value" each), PARLORA_DEBUG emptied.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::seconds timeout = 60s);

// The parlora-sandbox program started with `args` and `env` added to this
// process's environment, running until stop() or destruction (SIGKILL); its
// first line of output is the base URL. Its standard error is this process's.
class SandboxProcess {
 public:
  explicit SandboxProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

  // "" when the program did not print its URL within 30 s.
  const std::string& url() const { return url_; }
  // Sends `signal` and returns the exit status (128 + signal when killed).
  int stop(int signal);

 private:
  testkit::Process process_;
  std::string url_;
};

}  // namespace parlora::sandbox::testing
