// newClient, printJSON, exitOnErr, and the built program as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <string>

#include "cli/root.hpp"
#include "testkit/tempdir.hpp"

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
    bool write(std::string_view) override {
      errno = ENOSPC;
      return false;
    }
  };
  FullDisk full;
  Harness h;
  IO io{full, h.err};
  Context ctx{io, h.hooks, h.globals, h.command, {}};
  auto s = printJSON(ctx, json::Value("x"));
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().text().starts_with("write /dev/stdout: ")) << s.error().text();
}

TEST(PrintResult, PrintsTheResultOrTheError) {
  Harness ok;
  EXPECT_EQ(printResult(ok.ctx, Result<json::Value>(json::Value("hi"))), 0);
  EXPECT_EQ(ok.out.str(), "\"hi\"\n");
  EXPECT_EQ(ok.err.str(), "");

  Harness bad;
  EXPECT_EQ(printResult(bad.ctx, Result<json::Value>(std::unexpected(Error("boom")))), 1);
  EXPECT_EQ(bad.out.str(), "");
  EXPECT_EQ(bad.err.str(), "error: boom\n");
}

// Runs the built program through the shell with `args` and no environment
// but PATH; returns the exit status and both streams.
struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};
ProcessRun runBinary(const std::string& args) {
  testkit::TempDir dir;
  const std::string out = (dir.path() / "out").string();
  const std::string err = (dir.path() / "err").string();
  const std::string cmd = "env -i PATH=/usr/bin:/bin '" + std::string(PARLORA_BINARY) + "' " + args +
                          " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  ProcessRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read(out);
  r.err = dir.read(err);
  return r;
}

TEST(Process, RootHelpAndUnknownCommand) {
  ProcessRun r = runBinary("");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("CLI for Parlora company data via /rest-api")) << r.out;
  EXPECT_EQ(r.err, "");

  r = runBinary("acounts");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: unknown command \"acounts\" for \"parlora\"\n\nDid you mean this?\n\taccounts\n\n"
            "Run 'parlora --help' for usage.\n");

  r = runBinary("schedules get");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: accepts 1 arg(s), received 0\nUsage:\n")) << r.err;
}

}  // namespace
}  // namespace parlora::cli
