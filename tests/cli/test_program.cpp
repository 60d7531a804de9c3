// The built program as a user runs it, against servers on loopback: where
// the token goes along redirects, what hints show of a base URL, what
// reaches standard output and what a failure to write it says.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testkit::FakeServer;
using testkit::Reply;

constexpr char kToken[] = "pr0gram-t0ken";

// Runs the program with `args`, the token and `env` (NAME=value each).
testkit::ProcessResult runTool(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
  std::vector<std::string> argv{testkit::toolBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back(std::string("PARLORA_TOKEN=") + kToken);
  env.push_back("PATH=/usr/bin:/bin");
  return testkit::runProcess(argv, {.env = env}, std::chrono::seconds(60));
}

// A redirect to another port of the same address reaches another service:
// the token stays behind, whatever the status and however the target is
// written. Within one origin it goes along.
TEST(Program, TheTokenStaysWithItsOrigin) {
  FakeServer start;
  FakeServer otherPort;
  const std::string profile = R"({"first_name":"Ann"})";
  otherPort.on("GET", "/rest-api/profile", Reply::data(profile));
  start.on("GET", "/same/rest-api/profile", Reply::data(profile));
  struct Case {
    int status;
    std::string location;
    bool sameOrigin;
  };
  const std::string other = "127.0.0.1:" + std::to_string(otherPort.port());
  const Case cases[] = {
      {301, "http://" + other + "/rest-api/profile", false},
      {302, "http://" + other + "/rest-api/profile", false},
      {303, "http://" + other + "/rest-api/profile", false},
      {307, "http://" + other + "/rest-api/profile", false},
      {308, "http://" + other + "/rest-api/profile", false},
      {302, "//" + other + "/rest-api/profile", false},
      {307, start.url() + "/same/rest-api/profile", true},
      {301, "/same/rest-api/profile", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " to " + c.location);
    start.on("GET", "/rest-api/profile", Reply::redirect(c.status, c.location));
    const size_t startBefore = start.requests().size();
    const size_t before = otherPort.requests().size();
    const testkit::ProcessResult r = runTool({"profile"}, {"PARLORA_BASE_URL=" + start.url()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\n  \"first_name\": \"Ann\",\n")) << r.out;
    EXPECT_EQ(start.requests().at(startBefore).header("Authorization"), std::string("Bearer ") + kToken);
    const testkit::RecordedRequest landed = c.sameOrigin ? start.last() : otherPort.last();
    EXPECT_EQ(landed.header("Authorization"), c.sameOrigin ? std::string("Bearer ") + kToken : "");
    EXPECT_EQ(otherPort.requests().size(), before + (c.sameOrigin ? 0 : 1));
  }
}

// Every hint that suggests a base URL hides its password, as the error
// line before it does.
TEST(Program, HintsHideTheBaseURLsPassword) {
  FakeServer server;
  server.on("GET", "/rest-api/rest-api/profile",
            Reply::json(R"({"success":false,"error":"not_found","message":"nothing here"})", 404));
  const std::string hostPort = server.url().substr(std::string("http://").size());
  struct Case {
    std::string baseURL;
    std::string hint;
  };
  const Case cases[] = {
      {"alice:BASEPASS@" + hostPort, "hint: the base URL needs a scheme: --base-url https://xxxxx@" + hostPort},
      {"http://alice:BASEPASS@" + hostPort + "/rest-api",
       "hint: the base URL is the API root without /rest-api, which every request path begins with: "
       "--base-url http://xxxxx@" + hostPort + "\n"},
      {"htp://alice:BASEPASS@" + hostPort,
       "hint: the base URL's scheme is https:// (or http:// for a server without TLS): --base-url https://xxxxx@" +
           hostPort + "\n"},
#ifndef _WIN32
      // Schannel's error for a plain HTTP answer is the one of any failed
      // handshake: no hint rests on it there.
      {"https://alice:BASEPASS@" + hostPort,
       "hint: the server answers plain HTTP, not TLS: --base-url http://xxxxx@" + hostPort + "\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseURL);
    const testkit::ProcessResult r = runTool({"profile", "--base-url", c.baseURL});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("BASEPASS"), std::string::npos) << r.err;
  }
}

// Control characters from the service, C1 and DEL included, reach the
// terminal only escaped; what a JSON reader decodes stays the same.
TEST(Program, ControlCharactersOfResultsAreEscaped) {
  FakeServer server;
  server.on("GET", "/rest-api/profile",
            Reply::data(R"({"first_name":"a\u009b31mb\u009d0;t\u009c\u007f\u001b[2J\u0085"})"));
  const testkit::ProcessResult r = runTool({"profile"}, {"PARLORA_BASE_URL=" + server.url()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n  \"first_name\": \"a\\u009b31mb\\u009d0;t\\u009c\\u007f\\u001b[2J\\u0085\",\n"))
      << r.out;
}

// A usage error echoes the command line with its control characters
// escaped, as every other message is.
TEST(Program, UsageErrorsEscapeTheCommandLine) {
  const testkit::ProcessResult r = runTool({"accounts", "--\x1b]0;PWNED\x07\xC2\x9B" "2J"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: unknown flag: --\\x1b]0;PWNED\\a\\u009b2J\nUsage:\n")) << r.err;
}

// A write to standard output that fails is a failure on every path, with
// the system's words on standard error: help, results, completion scripts,
// and the folder of an export, which the message names instead.
TEST(Program, AFailedWriteToStandardOutputIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full and a POSIX shell to close standard output";
#else
  FakeServer server;
  server.on("GET", "/rest-api/profile", Reply::data(R"({"first_name":"Ann","companies":{"name":"Acme"}})"));
  server.on("GET", "/rest-api/settings", Reply::data("{}"));
  server.fallback(Reply::data("[]"));
  testkit::TempDir out;
  struct Case {
    std::vector<std::string> args;
    std::string why;  // the system's words for the failed write
  };
  const std::vector<Case> cases = {
      {{"--help"}, "No space left on device"},
      {{}, "No space left on device"},
      {{"help", "accounts"}, "No space left on device"},
      {{"completion"}, "No space left on device"},
      {{"completion", "bash"}, "No space left on device"},
      {{"__complete", "acc"}, "No space left on device"},
      {{"profile"}, "No space left on device"},
      {{"--help"}, "Bad file descriptor"},
      {{"profile"}, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    const bool closed = c.why == "Bad file descriptor";
    SCOPED_TRACE(::testing::PrintToString(c.args) + (closed ? " >&-" : " >/dev/full"));
    std::vector<std::string> argv = {"/bin/sh", "-c", closed ? "exec \"$@\" >&-" : "exec \"$@\" >/dev/full", "sh",
                                     testkit::toolBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testkit::ProcessResult r = testkit::runProcess(
        argv, {.env = {"PARLORA_BASE_URL=" + server.url(), std::string("PARLORA_TOKEN=") + kToken}},
        std::chrono::seconds(60));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: write /dev/stdout: " + c.why + "\n");
  }

  const testkit::ProcessResult r = testkit::runProcess(
      {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", testkit::toolBinary(), "dump", "--out", out.path().string()},
      {.env = {"PARLORA_BASE_URL=" + server.url(), std::string("PARLORA_TOKEN=") + kToken}}, std::chrono::seconds(60));
  EXPECT_EQ(r.status, 1);
  const std::string folder = (out.path() / "Acme").string();
  EXPECT_EQ(r.err, "error: write /dev/stdout: No space left on device; the export is complete in " + folder + "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(out.path() / "Acme" / "company.yml"));
#endif
}

}  // namespace
}  // namespace parlora::cli
