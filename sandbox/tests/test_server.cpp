// The parlora-sandbox program: options, its URL line, HTTP through the tool's
// own client (so every answer must decode as the tool's records), the state
// file across restarts, concurrent clients, and shutdown by signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "client/client.hpp"
#include "harness.hpp"
#include "objects.hpp"
#include "options.hpp"
#include "store.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::sandbox::testing {
namespace {

namespace fs = std::filesystem;

// Starts the built sandbox program as a child process and checks it from outside: command line,
// exit status, printed text and HTTP answers. A typical test starts a SandboxProcess, takes the
// URL it reports, builds the tool's client on that URL with the same token, makes calls and stops
// the process by signal. The client decodes the answers, so a call succeeds only if the service's
// JSON fits the tool's own types. Tests of stored state give the program a file in a temporary
// directory and look at it again through a second process or loadState.
json::Value body(std::string_view text) { return json::parse(text).value(); }

// Unwraps a result, or records a failure and gives an empty value so that the test can go on with
// the other endpoints. The reference points into r, which is often a temporary that dies with the
// statement, so callers keep the value with auto and not with auto&.
template <class T>
const T& okOr(const Result<T>& r, std::string_view what) {
  // ADD_FAILURE rather than ASSERT, which returns without a value and so cannot be used in a
  // function that returns one.
  if (!r) ADD_FAILURE() << what << ": " << r.error().text();
  // Static, because a reference to it is returned; T must be default-constructible.
  static const T empty{};
  return r ? *r : empty;
}

TEST(Program, PrintsItsURLAndStopsCleanlyOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    // Port 0 asks the system for a free port, which keeps test runs from clashing.
    SandboxProcess p({"--port", "0", "--token", "t0k"});
    // Fatal, since the next line cuts the URL at a fixed place and would throw on a shorter one.
    ASSERT_TRUE(p.url().starts_with("http://127.0.0.1:")) << p.url();
    EXPECT_GT(std::stoi(p.url().substr(17)), 0);
    auto client = client::New(p.url(), "t0k");
    EXPECT_TRUE(client.ListAccounts().has_value());
    // Status 0 means that the program caught the signal and ended by itself.
    EXPECT_EQ(p.stop(signal), 0) << "signal " << signal;
  }
}

TEST(Program, Options) {
  // A token variable set to nothing counts as no token. Errors in the arguments end with the hint
  // about --help, while a seed file that cannot be opened gives just the system's reason.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, {"PARLORA_SANDBOX_TOKEN="}, 1, "", "parlora-sandbox: a token is required: --token or PARLORA_SANDBOX_TOKEN\n"
                                              "Run 'parlora-sandbox --help' for usage.\n"},
      {{"--token", "x", "--port", "70000"}, {}, 1, "", "parlora-sandbox: --port must be a number from 0 to 65535, not \"70000\"\n"
                                                        "Run 'parlora-sandbox --help' for usage.\n"},
      {{"--token", "x", "--verbose"}, {}, 1, "", "parlora-sandbox: unknown argument: --verbose\n"
                                                 "Run 'parlora-sandbox --help' for usage.\n"},
      {{"--token"}, {}, 1, "", "parlora-sandbox: --token needs a value\nRun 'parlora-sandbox --help' for usage.\n"},
      {{"--help"}, {}, 0, usageText(), ""},
      {{"--token", "x", "--seed", "/nonexistent/seed.json"}, {}, 1, "",
       "parlora-sandbox: open /nonexistent/seed.json: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{PARLORA_SANDBOX_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = runProcess(argv, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only --help writes to stdout; the failing cases must leave it empty.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Program, APortInUseIsRefusedAndFreedAtOnceOnStop) {
  SandboxProcess first({"--port", "0", "--token", "t"});
  ASSERT_FALSE(first.url().empty());
  // Searches from the end, because the URL has an earlier colon after http.
  const std::string port = first.url().substr(first.url().rfind(':') + 1);
  // Such a connection can hold the port for a while in TCP's TIME_WAIT state, and the restart
  // below must be able to listen in spite of that.
  ASSERT_TRUE(client::New(first.url(), "t").ListAccounts().has_value());  // leaves a closed connection

  // The safety timeout only matters when the second one wrongly serves.
  ProcessResult second = runProcess({PARLORA_SANDBOX_BINARY, "--port", port, "--token", "t"}, {}, 20s);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "parlora-sandbox: error: cannot listen on 127.0.0.1:" + port + ": address already in use\n");

  // The first process must have ended before the same port is asked for again.
  EXPECT_EQ(first.stop(SIGTERM), 0);
  SandboxProcess again({"--port", port, "--token", "t"});
  EXPECT_EQ(again.url(), "http://127.0.0.1:" + port);
}

TEST(Program, TokenFromTheEnvironment) {
  SandboxProcess p({}, {"PARLORA_SANDBOX_TOKEN=from-env"});
  ASSERT_FALSE(p.url().empty());
  auto refused = client::New(p.url(), "other").ListAccounts();
  ASSERT_FALSE(refused.has_value());
  const APIError* api = refused.error().asAPIError();
  // asAPIError gives null for an error that is not an answer from the service, so this must hold
  // before the fields are read.
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->StatusCode, 401);
  EXPECT_EQ(api->ErrorCode, "unauthorized");
  EXPECT_EQ(api->Message, "Missing or invalid bearer token");
  EXPECT_TRUE(client::New(p.url(), "from-env").ListAccounts().has_value());
}

// Every endpoint once through the tool's client.
TEST(Program, AllEndpointsAnswerInTheToolsRecordForms) {
  SandboxProcess p({"--token", "tok"});
  ASSERT_FALSE(p.url().empty());
  // The extra slash checks that the client joins a base URL ending in one with its paths.
  auto c = client::New(p.url() + "/", "tok");

  auto accounts = okOr(c.ListAccounts(), "ListAccounts");
  ASSERT_EQ(accounts.size(), 4u);
  std::string account = accounts[0].ID;
  EXPECT_EQ(okOr(c.UpdateAccount(account, body(R"({"schedule_variance":15})")), "UpdateAccount").ScheduleVariance, 15);
  EXPECT_FALSE(okOr(c.ListAccountMessages(account, 2), "ListAccountMessages").empty());
  EXPECT_EQ(okOr(c.ListMessages(5), "ListMessages").size(), 5u);
  auto sent = okOr(c.SendMessage(body(R"({"recipient":"+6555510001","content":"hi","start_agent":true})")), "SendMessage");
  EXPECT_EQ(sent.Mode, "now");
  // Deliveries is optional, so its presence is tested before its size.
  ASSERT_TRUE(sent.Deliveries && sent.Deliveries->size() == 1);
  EXPECT_TRUE((*sent.Deliveries)[0].AgentID.has_value());

  auto chats = okOr(c.ListChats(0), "ListChats");
  ASSERT_FALSE(chats.empty());
  // The query has a letter outside ASCII, so it must survive encoding in the URL.
  EXPECT_EQ(okOr(c.SearchChats("café", 10), "SearchChats").size(), 1u);
  auto history = okOr(c.ListChatMessages(chats[0].ID, 10), "ListChatMessages");
  EXPECT_EQ(history.Chat.ID, chats[0].ID);
  EXPECT_EQ(history.PageSize, 10);

  // Counted before the schedule below is created and paused, which would make it two.
  EXPECT_EQ(okOr(c.ListSchedules(0, "paused"), "ListSchedules").size(), 1u);
  auto created = okOr(c.CreateSchedule(body(R"({"content":"Daily special","frequency":"daily","chats":[")" +
                                            chats[0].ID + R"("]})")),
                      "CreateSchedule");
  EXPECT_EQ(okOr(c.GetSchedule(created.ID), "GetSchedule").Content, "Daily special");
  EXPECT_EQ(okOr(c.UpdateSchedule(created.ID, body(R"({"status":"paused"})")), "UpdateSchedule").Status, "paused");
  // The schedule is removed again before the scheduled messages are counted below.
  EXPECT_TRUE(okOr(c.DeleteSchedule(created.ID), "DeleteSchedule").Deleted);

  auto today = okOr(c.ListScheduledMessages(0, ""), "ListScheduledMessages");
  EXPECT_EQ(today.size(), 3u);
  // The program runs on the real clock, unlike the tests with a fixed time, so tomorrow is worked
  // out from the system's time.
  std::string tomorrow = dayText(dayOf(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())) +
                                 std::chrono::days{1});
  auto next = okOr(c.ListScheduledMessages(0, tomorrow), "ListScheduledMessages tomorrow");
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(okOr(c.DeleteScheduledMessage(next[0].ID), "DeleteScheduledMessage").ID, next[0].ID);

  EXPECT_EQ(okOr(c.UpdateSettings(body(R"({"activate_mode":"AUTO"})")), "UpdateSettings").ActivateMode, "AUTO");
  // A separate read shows that the update was stored, not just echoed.
  EXPECT_EQ(okOr(c.GetSettings(), "GetSettings").ActivateMode, "AUTO");
  EXPECT_EQ(okOr(c.UpdateProfile(body(R"({"last_name":"Tan-Ong"})")), "UpdateProfile").LastName, "Tan-Ong");
  auto profile = okOr(c.GetProfile(), "GetProfile");
  ASSERT_TRUE(profile.Companies.has_value());
  EXPECT_EQ(profile.Companies->Name, "Harbourline Coffee Roasters");

  EXPECT_EQ(okOr(c.ListAgents(client::Archived::no, "", ""), "ListAgents").size(), 2u);
  EXPECT_EQ(okOr(c.ListAgents(client::Archived::yes, "", ""), "ListAgents archived").size(), 1u);
  EXPECT_EQ(okOr(c.ListAgentFunctions("", ""), "ListAgentFunctions").size(), 5u);

  json::Object schema = body(R"({"type":"object","properties":{"cups":{"type":"integer"}}})").asObject();
  auto col = okOr(c.CreateCollection({.Name = "Cups", .Description = "Cups sold", .Schema = schema}), "CreateCollection");
  EXPECT_EQ(okOr(c.GetCollection(col.ID), "GetCollection").Name, "Cups");
  // The three seeded collections and the one just created.
  EXPECT_EQ(okOr(c.ListCollections(100), "ListCollections").size(), 4u);
  auto rec = okOr(c.CreateRecord({.Collection = col.ID, .Name = "monday", .Title = "Monday", .Data = body(R"({"cups":120})").asObject()}), "CreateRecord");
  // Records come back as plain JSON values, so the id is read by key and not from a member.
  std::string recId = textOf(rec, "id");
  EXPECT_EQ(textOf(okOr(c.GetRecord(recId), "GetRecord"), "name"), "monday");
  EXPECT_EQ(okOr(c.ListCollectionRecords(col.ID, 10), "ListCollectionRecords").size(), 1u);
  EXPECT_EQ(okOr(c.ListRecords(col.ID, 0), "ListRecords").size(), 1u);

  // A refusal reaches the tool as an APIError with the service's code and message.
  auto refused = c.SearchChats("ab", 0);
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().asAPIError(), nullptr);
  EXPECT_EQ(refused.error().asAPIError()->ErrorCode, "validation_error");
  EXPECT_EQ(refused.error().asAPIError()->Message, "q must be at least 3 characters");
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

TEST(Program, StateFileSurvivesARestart) {
  testkit::TempDir dir;
  std::string state = (dir.path() / "state.json").string();
  std::string id;
  {
    // The inner block makes sure that the first process is gone before a second one opens the same
    // state file.
    SandboxProcess p({"--token", "tok", "--state", state});
    ASSERT_FALSE(p.url().empty());
    auto c = client::New(p.url(), "tok");
    auto col = c.CreateCollection({.Name = "Survivor"});
    ASSERT_TRUE(col.has_value()) << col.error().text();
    id = col->ID;
    EXPECT_EQ(p.stop(SIGTERM), 0);
  }
  SandboxProcess again({"--token", "tok", "--state", state});
  ASSERT_FALSE(again.url().empty());
  auto c = client::New(again.url(), "tok");
  // The id is known only from the first run, so finding it proves that the state was loaded from
  // the file.
  auto back = c.GetCollection(id);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(back->Name, "Survivor");
}

TEST(Program, ConcurrentClientsKeepTheStateConsistent) {
  testkit::TempDir dir;
  fs::path state = dir.path() / "state.json";
  SandboxProcess p({"--token", "tok", "--state", state.string()});
  ASSERT_FALSE(p.url().empty());
  std::string collection = textOf(listOf(demoState(), "collections")[2], "id");
  // 4 threads with 15 records each add 60, which together with the seeded one still fits in the
  // page of 100 used below.
  constexpr int kThreads = 4, kEach = 15;
  // The threads only count failures in this shared atomic; the checks are made on the main thread
  // after the join.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      auto c = client::New(p.url(), "tok");
      for (int i = 0; i < kEach; ++i) {
        // Thread and loop numbers make each name different, as in r2-7.
        std::string name = "r" + std::to_string(t) + "-" + std::to_string(i);
        if (!c.CreateRecord({.Collection = collection, .Name = name})) ++failures;
        if (!c.ListRecords(collection, 100)) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto listed = client::New(p.url(), "tok").ListRecords(collection, 100);
  ASSERT_TRUE(listed.has_value());
  // 1 seeded record plus 60 new ones is 61; a lost or doubled write would change it.
  EXPECT_EQ(listed->size(), 1u + kThreads * kEach);
  EXPECT_EQ(p.stop(SIGTERM), 0);
  // Read after the program has stopped, so that the file is in its final form.
  auto saved = loadState({state, std::nullopt}, dayOf(kNow));
  ASSERT_TRUE(saved.has_value()) << saved.error().text();
  // Counts all collections: 7 seeded records plus 60 is 67.
  EXPECT_EQ(listOf(*saved, "records").size(), 7u + kThreads * kEach);
}

}  // namespace
}  // namespace parlora::sandbox::testing
