// newClient, printJSON, exitOnErr, and the built program as a process.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "cli/root.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"

namespace parlora::cli {
namespace {

// A context over string streams for calling the helpers directly.
struct Harness {
  StringOutput out;
  StringOutput err;
  IO io{out, err};
  Hooks hooks;
  GlobalOptions globals;
  Command command{"probe", "a probe"};
  Context ctx{io, hooks, globals, command, {}};
};

TEST(NewClient, EmptyTokenIsRefused) {
  Harness h;
  h.globals = {"https://api.example.test", "", 0};
  EXPECT_FALSE(newClient(h.ctx).has_value());
  // The handlers' client step reports it and never calls the operation.
  bool called = false;
  EXPECT_EQ(withClient(h.ctx, [&](client::Client&) {
              called = true;
              return 0;
            }),
            1);
  EXPECT_FALSE(called);
  EXPECT_EQ(h.err.str(), "error: --token or PARLORA_TOKEN is required\n");
  EXPECT_EQ(h.out.str(), "");
}

TEST(NewClient, BlankTokenPassesAsItIs) {
  Harness h;
  h.globals = {"https://api.example.test//", "   ", 0};
  auto c = newClient(h.ctx);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Token, "   ");
  EXPECT_EQ(c->BaseURL, "https://api.example.test");
  EXPECT_EQ(h.err.str(), "");
}

TEST(ExitOnErr, APIErrorsFieldByFieldOtherErrorsByText) {
  const auto api = [](std::string code, std::string message, std::string body = "") {
    APIError e;
    e.StatusCode = 404;
    e.ErrorCode = std::move(code);
    e.Message = std::move(message);
    e.Body = std::move(body);
    return Error::api(e);
  };
  struct Case {
    Error error;
    std::string want;
  };
  const Case cases[] = {
      {api("not_found", "Chat not found"), "error: not_found\nmessage: Chat not found\n"},
      {api("not_found", ""), "error: not_found\n"},
      {api("", "Chat not found"), "message: Chat not found\n"},
      {api("", ""), "HTTP 404\n"},
      {api("", "", "<html>"), "HTTP 404: <html>\n"},
      {Error("dial tcp: connection refused"), "error: dial tcp: connection refused\n"},
      // An error that merely wraps an APIError prints its text.
      {Error::wrap("decode data: ", api("code", "msg")),
       "error: decode data: API error 404: code \u2014 msg\n"},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(exitOnErr(h.ctx, c.error), 1);
    EXPECT_EQ(h.err.str(), c.want);
    EXPECT_EQ(h.out.str(), "");
  }
}

TEST(ExitOnErr, ControlCharactersFromOutsideAreEscaped) {
  APIError fields;
  fields.StatusCode = 400;
  fields.ErrorCode = "bad\x1b]0;owned\x07";
  fields.Message = "x\x1b[2Jy \xC2\x9B" "8m caf\xC3\xA9\r\nnext";
  APIError body;
  body.StatusCode = 502;
  body.Body = "<h1>\x1b[31mBad\x7f</h1>\r\n\tgateway";
  struct Case {
    Error error;
    std::string want;
  };
  const Case cases[] = {
      {Error::api(fields), "error: bad\\x1b]0;owned\\a\nmessage: x\\x1b[2Jy \\u009b8m caf\xC3\xA9\r\nnext\n"},
      {Error::api(body), "HTTP 502: <h1>\\x1b[31mBad\\x7f</h1>\r\n\tgateway\n"},
      {Error::wrap("decode data: ", Error::api(body)),
       "error: decode data: HTTP 502: <h1>\\x1b[31mBad\\x7f</h1>\r\n\tgateway\n"},
      {Error("read \x1b]52;c;aGk=\x07\rfile"), "error: read \\x1b]52;c;aGk=\\a\\rfile\n"},
  };
  for (const Case& c : cases) {
    Harness h;
    EXPECT_EQ(exitOnErr(h.ctx, c.error), 1);
    EXPECT_EQ(h.err.str(), c.want);
  }
}

// The proxy comes from the environment given to run, not the process's.
TEST(Run, ProxiesComeFromTheGivenEnvironment) {
  testkit::FakeServer proxy;
  proxy.fallback(testkit::Reply::data(R"({"first_name":"Ann"})"));
  const Environment env = {{"PARLORA_BASE_URL", "http://api.parlora.invalid"},
                           {"PARLORA_TOKEN", "tok"},
                           {"HTTP_PROXY", "http://user:s%65cret@127.0.0.1:" + std::to_string(proxy.port())}};
  const testing::CliRun r = testing::runCli({"profile"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n  \"first_name\": \"Ann\"")) << r.out;
  const testkit::RecordedRequest got = proxy.last();
  EXPECT_EQ(got.target, "http://api.parlora.invalid/rest-api/profile");
  EXPECT_EQ(got.header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret

  const testing::CliRun bad = testing::runCli(
      {"profile"}, {{"PARLORA_BASE_URL", "https://api.parlora.invalid"}, {"PARLORA_TOKEN", "tok"},
                    {"https_proxy", "http://user:secret@127.0.0.1:99999"}});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.err.starts_with("error: invalid proxy \"http://xxxxx@127.0.0.1:99999\" in https_proxy: "))
      << bad.err;
}

TEST(PrintJSON, IndentedWithFinalLineBreak) {
  Harness h;
  json::Value v = json::Object{};
  v.set("z", json::Array{json::Value(1), json::Value(true), json::Value(nullptr)});
  v.set("a", "a<b&c>");
  v.set("empty", json::Array{});
  v.set("none", json::Object{});
  v.set("n", json::Value(1.5));
  ASSERT_TRUE(printJSON(h.ctx, v).has_value());
  EXPECT_EQ(h.out.str(),
            "{\n"
            "  \"a\": \"a\\u003cb\\u0026c\\u003e\",\n"
            "  \"empty\": [],\n"
            "  \"n\": 1.5,\n"
            "  \"none\": {},\n"
            "  \"z\": [\n"
            "    1,\n"
            "    true,\n"
            "    null\n"
            "  ]\n"
            "}\n");
}

TEST(PrintJSON, RecordsAndListsOfRecords) {
  Harness h;
  ASSERT_TRUE(printJSON(h.ctx, std::vector<client::Account>{}).has_value());
  EXPECT_EQ(h.out.str(), "[]\n");

  Harness one;
  client::Account a;
  a.ID = "a1";
  ASSERT_TRUE(printJSON(one.ctx, std::vector<client::Account>{a}).has_value());
  EXPECT_TRUE(one.out.str().starts_with("[\n  {\n    \"id\": \"a1\",\n")) << one.out.str();
  EXPECT_TRUE(one.out.str().ends_with("\n  }\n]\n")) << one.out.str();
}

TEST(PrintJSON, EncodingFailureWritesNothing) {
  Harness h;
  json::Value v = json::Array{json::Value(1.0), json::Value(std::nan(""))};
  auto s = printJSON(h.ctx, v);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(h.out.str(), "");
  EXPECT_EQ(printResult(h.ctx, Result<json::Value>(v)), 1);
  EXPECT_EQ(h.out.str(), "");
  EXPECT_TRUE(h.err.str().starts_with("error: ")) << h.err.str();
}

TEST(PrintJSON, WriteFailureIsReturned) {
  struct FullDisk : Output {
    Status write(std::string_view) override { return fail("No space left on device"); }
  };
  FullDisk full;
  Harness h;
  IO io{full, h.err};
  Context ctx{io, h.hooks, h.globals, h.command, {}};
  auto s = printJSON(ctx, json::Value("x"));
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().text(), "write /dev/stdout: No space left on device");
}

TEST(PrintResult, PrintsTheResultOrTheError) {
  Harness ok;
  EXPECT_EQ(printResult(ok.ctx, Result<json::Value>(json::Value("hi"))), 0);
  EXPECT_EQ(ok.out.str(), "\"hi\"\n");
  EXPECT_EQ(ok.err.str(), "");

  Harness bad;
  EXPECT_EQ(printResult(bad.ctx, Result<json::Value>(parlora::unexpected(Error("boom")))), 1);
  EXPECT_EQ(bad.out.str(), "");
  EXPECT_EQ(bad.err.str(), "error: boom\n");
}

// Runs the built program with `args` and no environment but PATH; returns
// the exit status and both streams.
testkit::ProcessResult runBinary(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PARLORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::runProcess(argv, {.env = {"PATH=/usr/bin:/bin"}}, std::chrono::seconds(60));
}

TEST(Process, RootHelpAndUnknownCommand) {
  testkit::ProcessResult r = runBinary({});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("CLI for Parlora company data via /rest-api")) << r.out;
  EXPECT_EQ(r.err, "");

  r = runBinary({"acounts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: unknown command \"acounts\" for \"parlora\"\n\nDid you mean this?\n\taccounts\n\n"
            "Run 'parlora --help' for usage.\n");

  r = runBinary({"schedules", "get"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: accepts 1 arg(s), received 0\nUsage:\n")) << r.err;
}

}  // namespace
}  // namespace parlora::cli
