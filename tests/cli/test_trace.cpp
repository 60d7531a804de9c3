// PARLORA_DEBUG=api: every HTTP exchange traced on standard error, in-process
// against a recording fake server, with standard output and the exit status
// as without it and no secret in any line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/encoding.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::CliRun;
using testing::runCli;
using testkit::FakeServer;
using testkit::Reply;

constexpr char kToken[] = "tok-S3CRET-value";

Environment withDebug(Environment env, const char* value = "api") {
  env["PARLORA_DEBUG"] = value;
  return env;
}

// The lines of `err` that begin with `prefix`.
std::vector<std::string> linesStarting(const std::string& err, std::string_view prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    if (line.starts_with(prefix)) out.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

bool hasLine(const std::string& err, std::string_view line) {
  const std::vector<std::string> lines = linesStarting(err, line);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every line of a trace is one of the trace's or a message of the tool's.
void expectOnlyTraceLines(const std::string& err) {
  for (const std::string& line : linesStarting(err, "")) {
    EXPECT_TRUE(line.starts_with("* ") || line.starts_with("> ") || line.starts_with("< ") || line == ">" ||
                line == "<" || line.starts_with("error: "))
        << line;
  }
}

TEST(Trace, OnlyWithTheVariableAndNeverChangingStdoutOrStatus) {
  FakeServer server;
  server.on("PATCH", "/rest-api/settings", Reply::data(R"({"id":"s1","activate_mode":"AUTO"})"));
  const std::string base = "http://alice:URL-PASSW0RD@127.0.0.1:" + std::to_string(server.port());
  const Environment env = {{"PARLORA_BASE_URL", base}, {"PARLORA_TOKEN", kToken}};
  // A body holding the token and the URL's password, as a user might paste them.
  const std::vector<std::string> args = {"settings", "update", "--body",
                                         std::string(R"({"note":")") + kToken + " URL-PASSW0RD\"}"};
  const CliRun plain = runCli(args, env);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(runCli(args, withDebug(env, "yes")).err, "") << "only api or 1 turn it on";

  for (const char* value : {"api", "1"}) {
    const CliRun traced = runCli(args, withDebug(env, value));
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.out, plain.out);
    for (const std::string& secret : {std::string(kToken), std::string("URL-PASSW0RD"),
                                      encoding::base64("alice:URL-PASSW0RD")}) {
      EXPECT_EQ(traced.err.find(secret), std::string::npos) << secret << " in\n" << traced.err;
    }
    expectOnlyTraceLines(traced.err);
    const std::string port = std::to_string(server.port());
    EXPECT_TRUE(hasLine(traced.err, "* PATCH http://xxxxx@127.0.0.1:" + port + "/rest-api/settings")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "* proxy: none (neither http_proxy nor HTTP_PROXY is set)")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "> PATCH /rest-api/settings HTTP/1.1")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "> Authorization: Bearer [hidden]")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "> Content-Type: application/json")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, R"(> {"note":"[hidden] [hidden]"})")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "< HTTP/1.1 200 OK")) << traced.err;
    EXPECT_TRUE(hasLine(traced.err, R"(< {"success":true,"data":{"id":"s1","activate_mode":"AUTO"}})"))
        << traced.err;
    EXPECT_TRUE(hasLine(traced.err, "* address 127.0.0.1 port " + port + ", HTTP/1.1, new connection"))
        << traced.err;
    EXPECT_EQ(linesStarting(traced.err, "* timings from the start: name lookup ").size(), 1u) << traced.err;
  }
  // The token itself went to the server.
  EXPECT_EQ(server.last().header("Authorization"), std::string("Bearer ") + kToken);
}

TEST(Trace, RedirectsSayWhetherTheTokenWentAlong) {
  FakeServer other;
  other.on("GET", "/rest-api/profile", Reply::data(R"({"first_name":"Ann"})"));
  FakeServer server;
  server.on("GET", "/rest-api/profile", Reply::redirect(307, "/rest-api/moved"));
  const std::string elsewhere = other.url("localhost") + "/rest-api/profile";
  server.on("GET", "/rest-api/moved", Reply::redirect(302, elsewhere));
  const CliRun r = runCli({"profile"}, withDebug({{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", kToken}}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(hasLine(r.err, "* redirect 307 to " + server.url() +
                                 "/rest-api/moved: GET without a body; the token (Authorization) went along: the "
                                 "same scheme, host and port"))
      << r.err;
  EXPECT_TRUE(hasLine(r.err, "* redirect 302 to " + elsewhere +
                                 ": GET without a body; the token (Authorization) was dropped: another host"))
      << r.err;
  EXPECT_FALSE(other.last().hasHeader("Authorization"));
  // Three requests, each traced with its own headers.
  EXPECT_EQ(linesStarting(r.err, "> GET ").size(), 3u) << r.err;
  EXPECT_EQ(linesStarting(r.err, "> Authorization: ").size(), 2u) << r.err;
}

TEST(Trace, DumpShowsEveryRequestInOrder) {
  FakeServer server;
  server.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme"}})"));
  server.on("GET", "/rest-api/settings", Reply::data(R"({"id":"s"})"));
  server.on("GET", "/rest-api/collections", Reply::data(R"([{"id":"c1","name":"Leads"}])"));
  server.fallback(Reply::data("[]"));
  testkit::TempDir dir;
  const CliRun r = runCli({"dump", "--out", dir.path().string()},
                          withDebug({{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", kToken}}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> sent;
  for (const testkit::RecordedRequest& q : server.requests()) sent.push_back("* GET " + server.url() + q.target);
  EXPECT_EQ(sent.size(), 9u);
  EXPECT_EQ(linesStarting(r.err, "* GET "), sent);
  EXPECT_EQ(linesStarting(r.err, "< HTTP/1.1 200 OK").size(), sent.size());
  EXPECT_EQ(r.err.find(kToken), std::string::npos);
}

TEST(Trace, AnAttachmentShowsAsItsSize) {
  FakeServer server;
  server.on("POST", "/rest-api/messages", Reply::data(R"({"mode":"now"})"));
  testkit::TempDir dir;
  const std::string image = dir.write("label.png", std::string(3000, '\x7f'));
  const CliRun r = runCli({"send-message", "--recipient", "+6555510001", "--attachment", image},
                          withDebug({{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", kToken}}));
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t sentBytes = server.last().body.size();
  EXPECT_TRUE(hasLine(r.err, "> (body: " + std::to_string(sentBytes) + " bytes)")) << r.err;
  EXPECT_TRUE(hasLine(r.err, R"(> {"attachments":[{"data":"[4000 bytes of base64]","filename":"label.png",)"
                             R"("mimetype":"image/png"}],"recipient":"+6555510001"})"))
      << r.err;
  EXPECT_EQ(r.err.find(encoding::base64(std::string(30, '\x7f'))), std::string::npos);
}

TEST(Trace, ServiceTextIsEscapedForTheTerminal) {
  FakeServer server;
  server.on("GET", "/rest-api/settings", Reply::text("<h1>\x1b[31mBad\x07 \xc2\x9b" "8m gateway</h1>", 502, "text/html"));
  const CliRun r = runCli({"settings"}, withDebug({{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", kToken}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
  EXPECT_TRUE(hasLine(r.err, "< <h1>\\x1b[31mBad\\a \\u009b8m gateway</h1>")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nHTTP 502: <h1>\\x1b[31mBad\\a \\u009b8m gateway</h1>\n")) << r.err;
}

}  // namespace
}  // namespace parlora::cli
