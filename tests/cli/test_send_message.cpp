// send-message run in-process: how its flags reach the request body.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/encoding.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::CliRun;
using testkit::FakeServer;
using testkit::Reply;

const char* const kNoFlags = "error: provide flags (--content/--attachment + recipient) or --body/--file\n";

struct Sent {
  CliRun run;
  std::vector<testkit::RecordedRequest> requests;
};

// Runs `parlora send-message <args>` against a server that accepts any send.
Sent sendMessage(const std::vector<std::string>& args) {
  FakeServer server;
  server.on("POST", "/rest-api/messages", Reply::data(R"({"mode":"now"})"));
  std::vector<std::string> line = {"send-message"};
  line.insert(line.end(), args.begin(), args.end());
  Hooks hooks;
#ifdef _WIN32
  // Under Wine, megabytes take seconds to cross loopback.
  hooks.http.timeout = std::chrono::seconds(60);
#else
  hooks.http.timeout = std::chrono::seconds(20);
#endif
  Sent sent{testing::runCli(line, {{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", "tok"}}, hooks), {}};
  sent.requests = server.requests();
  return sent;
}

std::string label(const std::vector<std::string>& args) {
  std::string s = "send-message";
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

struct BodyCase {
  std::vector<std::string> args;
  std::string body;  // the request body sent
  std::string err{};  // what standard error shows
};

TEST(SendMessage, FlagsToBody) {
  testkit::TempDir dir;
  const std::string commaPath = dir.write("a,b.png", "png!");
  const std::string backslashPath = dir.write("pics\\x.WEBP", "w");
  const std::string blankFile = dir.write("blank.json", "\n \n");
  const std::string bodyFile = dir.write("body.json", R"({"content":"y"})");
  const std::string missing = (dir.path() / "never-opened.png").string();
  const std::vector<BodyCase> cases = {
      {{"--timezone", "UTC"}, R"({"timezone":"UTC"})"},
      {{"--recipient", " "}, R"({"recipient":" "})"},
      {{"--content", "  hi  "}, R"({"content":"  hi  "})"},
      {{"--date", "2024-05-01"}, R"({"date":"2024-05-01"})"},
      {{"--date", "2024-05-01", "--date", "2024-05-08"}, R"({"date":["2024-05-01","2024-05-08"]})"},
      {{"--date", "2024-05-01,2024-05-08"}, R"({"date":["2024-05-01","2024-05-08"]})"},
      {{"--date", "2025-01-01,2025-01-02", "--date", "2025-01-03"},
       R"({"date":["2025-01-01","2025-01-02","2025-01-03"]})"},
      {{"--date=a, b"}, R"({"date":["a"," b"]})"},
      {{"--date", R"("x,y",z)"}, R"({"date":["x,y","z"]})"},
      {{"--date", "", "--recipient", "r"}, R"({"recipient":"r"})"},
      {{"--repeat", " weekly "}, R"({"repeat":"weekly"})"},
      {{"--repeat", R"({"frequency":"weekly","interval":2})"}, R"({"repeat":{"frequency":"weekly","interval":2}})"},
      {{"--repeat", "[1]"}, R"({"repeat":"[1]"})"},
      {{"--start-agent", "--recipient", "r"}, R"({"recipient":"r","start_agent":true})"},
      {{"--start-agent=false", "--recipient", "r"}, R"({"recipient":"r"})"},
      {{"--agent-id", " a ", "--agent-status", "DRAFT"}, R"({"agent_id":" a ","agent_status":"DRAFT"})"},
      {{"--attachment", commaPath}, R"({"attachments":[{"data":"cG5nIQ==","filename":"a,b.png","mimetype":"image/png"}]})"},
      {{"--attachment", backslashPath, "--content", "cap"},
       R"({"attachments":[{"data":"dw==","filename":"x.WEBP","mimetype":"image/webp"}],"content":"cap"})"},
      // The body wins: no flag is read and the attachment is never opened,
      // and the flags given are named, in ascending order.
      {{"--body", R"({"content":"x"})", "--attachment", missing, "--repeat", "{bad", "--date", "2030-01-01"},
       R"({"content":"x"})", "warning: --body gives the whole message; not used: --attachment, --date, --repeat\n"},
      {{"--file", bodyFile, "--start-agent=false"}, R"({"content":"y"})",
       "warning: --file gives the whole message; not used: --start-agent\n"},
      {{"--body", "null"}, "null"},
      {{"--file", blankFile, "--content", "hi", "--recipient", "123"}, R"({"content":"hi","recipient":"123"})"},
      {{"--content", "<b>&</b>", "--recipient", "+1", "--sender", "s", "--time", "09:30"},
       R"({"content":"\u003cb\u003e\u0026\u003c/b\u003e","recipient":"+1","sender":"s","time":"09:30"})"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(label(c.args));
    const Sent sent = sendMessage(c.args);
    EXPECT_EQ(sent.run.err, c.err);
    EXPECT_EQ(sent.run.status, 0);
    EXPECT_EQ(sent.run.out, "{\n  \"mode\": \"now\"\n}\n");
    ASSERT_EQ(sent.requests.size(), 1u);
    EXPECT_EQ(sent.requests[0].body, c.body);
    EXPECT_EQ(sent.requests[0].header("Content-Type"), "application/json");
  }
}

TEST(SendMessage, FaultsSendNothing) {
  testkit::TempDir dir;
  const std::string blankFile = dir.write("blank.json", "\t\n");
  const std::string good = dir.write("good.png", "x");
  const struct {
    std::vector<std::string> args;
    std::string err;  // a trailing * matches a prefix
  } cases[] = {
      {{}, kNoFlags},
      {{"--content", "   "}, kNoFlags},
      {{"--file", blankFile}, kNoFlags},
      {{"--start-agent=false"}, kNoFlags},
      {{"--body", "{}", "--file", blankFile}, "error: use either --body or --file, not both\n"},
      {{"--body", "[]"}, "error: invalid JSON body: expected an object, got array\n"},
      {{"--repeat", "{bad"}, "error: invalid --repeat JSON: *"},
      {{"--attachment", good, "--attachment", "missing.png", "--attachment", "other.png"},
       "error: read --attachment missing.png: No such file or directory\n"},
      {{"--attachment", dir.path().string()}, "error: read --attachment " + dir.path().string() + ": Is a directory\n"},
      // Paths are named; "-" is a file name like any other, with a hint.
      {{"--file", "nosuch.json"}, "error: read --file: nosuch.json: No such file or directory\n"},
      {{"--file", "-"},
       "error: read --file: -: No such file or directory (to read standard input, use --file /dev/stdin)\n"},
      {{"--date", "a\"b"}, "Error: invalid argument *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(label(c.args));
    const Sent sent = sendMessage(c.args);
    EXPECT_EQ(sent.run.status, 1);
    EXPECT_EQ(sent.run.out, "");
    if (c.err.ends_with('*')) {
      EXPECT_TRUE(sent.run.err.starts_with(c.err.substr(0, c.err.size() - 1))) << sent.run.err;
    } else {
      EXPECT_EQ(sent.run.err, c.err);
    }
    EXPECT_TRUE(sent.requests.empty());
  }
}

TEST(SendMessage, LargeAttachmentArrivesWhole) {
  testkit::TempDir dir;
  std::string photo(5 * 1024 * 1024 + 2, '\0');
  for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string path = dir.write("photo.jpg", photo);
  const Sent sent = sendMessage({"--recipient", "1", "--attachment", path});
  ASSERT_EQ(sent.run.status, 0) << sent.run.err;
  ASSERT_EQ(sent.requests.size(), 1u);
  const std::string want = R"({"attachments":[{"data":")" + encoding::base64(photo) +
                           R"(","filename":"photo.jpg","mimetype":"image/jpeg"}],"recipient":"1"})";
  EXPECT_TRUE(sent.requests[0].body == want) << "body of " << sent.requests[0].body.size() << " bytes";
}

}  // namespace
}  // namespace parlora::cli
