/*
 * Drives the service in two ways: in-process, where a raw target goes through parseTarget and
 * handle just as the HTTP server would send it, and as a child process reached by its URL. The
 * in-process clock is fixed, and the seed's dates are resolved against that same moment, so
 * results do not depend on the day the tests run.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "objects.hpp"
#include "store.hpp"

namespace parlora::sandbox::testing {

json::Value demoState() {
  // An empty source selects the embedded seed. A failure throws, because no test could go on
  // without a state.
  auto state = loadState({}, dayOf(kNow));
  if (!state) throw std::runtime_error("demo seed: " + state.error().text());
  return *state;
}

// `stateFile` is only written to, after each successful change; the service starts from the demo
// state even if the file already exists.
Harness::Harness(std::optional<std::filesystem::path> stateFile)
    : service(demoState(), {std::string(kToken), std::move(stateFile), [] { return kNow; }}) {}

Response Harness::call(std::string_view method, std::string_view target, std::string_view body,
                       std::optional<std::string> authorization) {
  Request r;
  r.method = std::string(method);
  parseTarget(target, r);
  // An explicit value replaces the whole header, "Bearer " included, so passing "" tests a request
  // without a token.
  r.authorization = authorization.value_or("Bearer " + std::string(kToken));
  r.body = std::string(body);
  return service.handle(r);
}

json::Value Harness::ok(std::string_view method, std::string_view target, std::string_view body) {
  Response r = call(method, target, body);
  // EXPECT rather than ASSERT: the test is marked as failed but goes on with whatever the body
  // holds.
  EXPECT_GE(r.status, 200) << method << " " << target << ": " << r.body;
  EXPECT_LE(r.status, 299) << method << " " << target << ": " << r.body;
  return parsed(r);
}

std::string Harness::idOf(std::string_view list, std::string_view key, std::string_view value) {
  // Works on a copy, so the service's lock is not held during the search. The first match wins.
  json::Value state = service.snapshot();
  for (const json::Value& e : listOf(state, list)) {
    if (textOf(e, key) == value) return textOf(e, "id");
  }
  ADD_FAILURE() << "no element of " << list << " with " << key << " = " << value;
  return "";
}

json::Value parsed(const Response& r) {
  auto v = json::parse(r.body);
  EXPECT_TRUE(v.has_value()) << r.body;
  return v ? *v : json::Value();
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::seconds timeout) {
  // The tool's standard error is compared: a PARLORA_DEBUG of the shell the
  // tests run from must not add its trace.
  std::vector<std::string> full = {"PARLORA_DEBUG="};
  full.insert(full.end(), env.begin(), env.end());
  return testkit::runProcess(argv, {.env = full, .envFrom = testkit::EnvFrom::parent}, timeout);
}

namespace {

std::vector<std::string> sandboxArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PARLORA_SANDBOX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

// Waits up to 30 seconds for the first line of output. process_ is declared before url_ and is
// therefore already running when the line is read.
SandboxProcess::SandboxProcess(const std::vector<std::string>& args, const std::vector<std::string>& env)
    : process_(sandboxArgv(args),
               {.env = env, .envFrom = testkit::EnvFrom::parent, .stderrTo = testkit::StderrTo::parent}),
      url_(process_.firstLine(30s)) {}

int SandboxProcess::stop(int signal) {
  return process_.stop(signal);
}

}  // namespace parlora::sandbox::testing
