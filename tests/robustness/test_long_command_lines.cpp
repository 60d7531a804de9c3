// Command lines of 10,000 words, and one word of a megabyte: the parser
// reports the same fault as for a short line, repeatable flags keep every
// value in order, and nothing is quadratic enough to stall.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "robustness/outcome.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::robustness {
namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Reply;

// The expected texts below spell this count out as 10000, in the argument error and in the last
// page size, so a change here must be made there too.
constexpr int kWords = 10000;

CliRun runLine(const std::vector<std::string>& args, const std::string& baseURL, std::string_view label) {
  return runGuarded(args, envFor(baseURL), hooksWithTimeout(10s), label);
}

// `head` followed by kWords words made by `word(i)`.
template <class Word>
std::vector<std::string> longLine(std::vector<std::string> head, Word word) {
  // The words go onto this call's own copy of the head: {"accounts"} becomes 10,001 arguments,
  // accounts, w0, w1 and so on to w9999.
  for (int i = 0; i < kWords; ++i) head.push_back(word(i));
  return head;
}

// Each long line fails exactly as its first offending word alone does.
TEST(LongCommandLines, FaultsReportTheFirstOffender) {
  struct Case {
    const char* name;
    std::vector<std::string> longArgs;
    std::vector<std::string> shortArgs;
  };
  const Case cases[] = {
      {"accounts with 10,000 extra words",
       longLine({"accounts"}, [](int i) { return "w" + std::to_string(i); }),
       {"accounts", "w0"}},
      {"accounts with 10,000 unknown flags",
       longLine({"accounts"}, [](int i) { return "--x" + std::to_string(i); }),
       {"accounts", "--x0"}},
      {"10,000 unknown command words",
       longLine({}, [](int i) { return "nope" + std::to_string(i); }),
       {"nope0"}},
      {"dump with 10,000 unknown scopes",
       longLine({"dump"}, [](int i) { return "scope" + std::to_string(i); }),
       {"dump", "scope0"}},
  };
  FakeServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun longRun = runLine(c.longArgs, server.url(), c.name);
    const CliRun shortRun = runLine(c.shortArgs, server.url(), c.name);
    EXPECT_EQ(longRun.status, 1);
    EXPECT_EQ(longRun.out, "");
    // Two runs that both failed silently would compare equal below; this check rules that out.
    EXPECT_FALSE(longRun.err.empty());
    // The short run supplies the expected text, so the wording of the fault is not fixed here,
    // only that the other 9,999 words change nothing.
    EXPECT_EQ(longRun.err, shortRun.err);
  }

  // This fault names the number of arguments, so a one-word line cannot serve as its model. The
  // line has 10,002 words, of which accounts and messages pick the command and 10,000 remain as
  // arguments.
  const CliRun ids =
      runLine(longLine({"accounts", "messages"}, [](int i) { return "id" + std::to_string(i); }),
              server.url(), "10,000 ids");
  EXPECT_EQ(ids.status, 1);
  EXPECT_EQ(ids.out, "");
  EXPECT_TRUE(ids.err.starts_with("Error: accepts 1 arg(s), received 10000\nUsage:\n"))
      << ids.err.substr(0, 200);
  // All the runs above share this server, so zero means that none of them got as far as a request.
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST(LongCommandLines, DumpScopesAreCheckedBeforeAnything) {
  // The five valid scopes repeat 2,000 times each and the wrong one comes last, so the fault is
  // found only if the check goes through every word, past duplicates and past "all".
  std::vector<std::string> args = longLine({"dump"}, [](int i) {
    static const char* const valid[] = {"company", "agents", "records", "whatsapp_accounts", "all"};
    return std::string(valid[i % 5]);
  });
  args.push_back("bogus");
  FakeServer server;
  // Only the base URL is set here, with no PARLORA_TOKEN, so the scope error has to come out
  // without one.
  const CliRun r = runGuarded(args, {{"PARLORA_BASE_URL", server.url()}}, hooksWithTimeout(10s), "dump");
  EXPECT_TRUE(failsWithOneErrorLine(r, ""));
  EXPECT_EQ(r.err,
            "error: unknown dump scope \"bogus\" (want company, agents, records, whatsapp_accounts, all)\n");
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST(LongCommandLines, OneWordOfAMegabyte) {
  const std::string word(1024 * 1024, 'q');
  FakeServer server;
  const CliRun command = runLine({word}, server.url(), "a long command word");
  EXPECT_EQ(command.status, 1);
  EXPECT_EQ(command.out, "");
  EXPECT_EQ(command.err,
            "Error: unknown command \"" + word + "\" for \"parlora\"\nRun 'parlora --help' for usage.\n");

  const CliRun flag = runLine({"accounts", "--" + word}, server.url(), "a long flag");
  EXPECT_EQ(flag.status, 1);
  EXPECT_TRUE(flag.err.starts_with("Error: unknown flag: --" + word + "\n"));
  EXPECT_EQ(server.requests().size(), 0u);
}

// Repeatable flags given 10,000 times keep every value, in order.
TEST(LongCommandLines, RepeatedFlagsBuildTheBody) {
  testkit::TempDir dir;
  // Four bytes, 89 50 4E 47, which are iVBORw== in base64, the data expected of each attachment
  // below.
  const std::string image = dir.write("dot.png", "\x89PNG");
  std::vector<std::string> dates;
  std::string joined;
  std::string datesJSON = "[";
  for (int i = 0; i < kWords; ++i) {
    // The number makes each entry distinct, so a lost or swapped one changes the body. From 60 on
    // these are not valid times, yet the body must carry them unchanged.
    dates.push_back("2024-01-01T00:00:" + std::to_string(i));
    joined += (i ? "," : "") + dates.back();
    datesJSON += (i ? ",\"" : "\"") + dates.back() + "\"";
  }
  datesJSON += "]";
  std::string attachmentsJSON = "[";
  for (int i = 0; i < kWords; ++i) {
    attachmentsJSON += (i ? "," : "");
    attachmentsJSON += R"({"data":"iVBORw==","filename":"dot.png","mimetype":"image/png"})";
  }
  attachmentsJSON += "]";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string sent;
  };
  // The first two cases expect the same body: one value split at its commas must equal the flag
  // repeated.
  const Case cases[] = {
      {"10,000 --date flags",
       longLine({"send-message", "--recipient", "r"}, [&](int i) { return "--date=" + dates[i]; }),
       R"({"date":)" + datesJSON + R"(,"recipient":"r"})"},
      {"one --date of 10,000 entries",
       {"send-message", "--recipient", "r", "--date", joined},
       R"({"date":)" + datesJSON + R"(,"recipient":"r"})"},
      {"10,000 --attachment flags",
       longLine({"send-message", "--recipient", "r"}, [&](int) { return "--attachment=" + image; }),
       R"({"attachments":)" + attachmentsJSON + R"(,"recipient":"r"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.on("POST", "/rest-api/messages", Reply::data("{}"));
    const CliRun r = runLine(c.args, server.url(), c.name);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(server.requests().size(), 1u);
    // EXPECT_EQ would print both bodies, hundreds of kilobytes each, on a failure; this prints the
    // first 200 bytes.
    EXPECT_TRUE(server.last().body == c.sent) << server.last().body.substr(0, 200);
  }
}

TEST(LongCommandLines, TheLastOf10000PageSizesWins) {
  FakeServer server;
  server.on("GET", "/rest-api/chats", Reply::data("[]"));
  // i + 1 makes the values run from 1 to 10000; the query below must hold the last one alone.
  const CliRun r = runLine(longLine({"chats"}, [](int i) { return "--pagesize=" + std::to_string(i + 1); }),
                           server.url(), "page sizes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.last().query, "pagesize=10000");
}

}  // namespace
}  // namespace parlora::robustness
