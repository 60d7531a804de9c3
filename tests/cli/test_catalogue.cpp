// The command catalogue run in-process against the fake server: for every
// command the request it sends and what it prints, then the parser's
// argument and flag checks and the order in which handlers report faults.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/json.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::CliRun;
using testing::runCli;
using testkit::FakeServer;
using testkit::Reply;

// Gives the client a 10 second HTTP timeout, so a request that is never answered ends the run with
// an error instead of hanging the suite. The other hooks keep their defaults; a test that needs a
// different limit changes its own copy, as the response bound test does with maxBody.
Hooks fastHooks() {
  Hooks hooks;
  hooks.http.timeout = std::chrono::seconds(10);
  return hooks;
}

// Builds the environment a run sees: the base URL points at the fake server, and the token comes
// from the caller. The default "tok" is what the Authorization check in the first test expects as
// "Bearer tok", so the two must change together.
Environment envFor(const FakeServer& server, std::string token = "tok") {
  Environment env{{"PARLORA_BASE_URL", server.url()}};
  // An empty token leaves the variable out of the map altogether, so the missing token tests run
  // with it unset rather than set to an empty string.
  if (!token.empty()) env["PARLORA_TOKEN"] = token;
  return env;
}

// Runs one command line in-process with the standard hooks. Passing "" as the token gives the run
// without a token; a test that needs other hooks has to call runCli itself.
CliRun runAgainst(const FakeServer& server, const std::vector<std::string>& args, std::string token = "tok") {
  return runCli(args, envFor(server, std::move(token)), fastHooks());
}

// The reply mixes a number and a string in by_month_day, and adds a member the printed form does
// not have. Paired with the text below, it shows that mixed lists survive, unknown members are
// dropped, and absent fields print as null.
const char* const kScheduleReply = R"({"id":"s1","interval":2,"by_month_day":[1,"last"],"extra":"skipped"})";
// Compared byte for byte with standard output, so field order, the two-space indent and the
// newline after the closing brace all count. The get, create and update rows for schedules share
// it because they are given the same reply.
const char* const kSchedulePrinted = R"({
  "id": "s1",
  "status": null,
  "content": null,
  "timezone": null,
  "schedule_type": null,
  "send_at": null,
  "send_ats": null,
  "starts_at": null,
  "ends_at": null,
  "rrule": null,
  "frequency": null,
  "interval": 2,
  "by_day": null,
  "by_month_day": [
    1,
    "last"
  ],
  "count": null,
  "company": null,
  "chats": null,
  "chat_bundles": null,
  "date_created": null,
  "date_updated": null
}
)";

// Shared by the get and create rows. The empty sortable_fields list in the reply must print as [],
// not as null, while fields absent from the reply print as null.
const char* const kCollectionPrinted = R"({
  "id": "col",
  "name": null,
  "description": null,
  "schema": {
    "type": "object"
  },
  "sortable_fields": [],
  "status": null,
  "date_created": null,
  "date_updated": null
}
)";

// The object printed by the update row. The plain accounts row spells out the same account again
// because there it sits inside a list, one indent level deeper, so a change to the printed fields
// has to be made in both places.
const char* const kAccountPrinted = R"({
  "id": "a/1",
  "phone_number": "+1",
  "name": null,
  "connection_status": null,
  "is_active": true,
  "schedule_enabled": null,
  "schedule_days": [
    "mon"
  ],
  "schedule_on_time": null,
  "schedule_off_time": null,
  "schedule_variance": 5,
  "schedule_timezone": null
}
)";

// One row of the table: the command line, the request it must produce, the reply it is fed and the
// text it must print.
struct CommandCase {
  std::vector<std::string> args;
  std::string method, path;
  std::string replyData;  // the `data` member of the reply, or a whole reply when it starts with '!'
  // The query is compared as sent, so parameter order and escaping matter: searching for "ab c"
  // with a page size of 20 must give pagesize=20&q=ab+c. An empty query or body means that the
  // request must carry none.
  std::string query, body, printed;
};

// Joins the arguments with single spaces to name a case in failure output. Nothing is quoted, so
// "ab c" as one argument looks the same as two; the result is for reading, not for running.
std::string label(const std::vector<std::string>& args) {
  std::string s = "parlora";
  for (const std::string& a : args) s += " " + a;
  return s;
}

// No JSON text can begin with '!', so the mark cannot be confused with real data. The chats
// messages row needs it because its reply carries a meta member beside data; the mark is cut off
// before the rest is sent.
Reply replyFor(const std::string& data) {
  if (data.starts_with('!')) return Reply::json(data.substr(1));
  return Reply::data(data);
}

// Runs each row against its own server and compares the request and both output streams exactly. A
// new command needs a row here, a row in the missing token test, and a higher count in both.
TEST(Catalogue, EveryCommandSendsOneRequestAndPrintsItsResult) {
  testkit::TempDir dir;
  // The file ends in a newline, yet the row that uses it expects {"status":"paused"} without one:
  // the body is parsed and written again, not copied through. The directory object has to stay
  // alive until the loop is done, as the command reads the file during its run.
  const std::string bodyFile = dir.write("update.json", "{\"status\":\"paused\"}\n");
  // Several rows carry an edge case besides the plain call. The id a/1 becomes a%2F1 and stays one
  // path segment, the page size 0x10 is sent as 16, and the body {"b":2,"a":1,"a":3} goes out as
  // {"a":3,"b":2}, with keys sorted and the last duplicate kept. Bodies built from flags are not
  // sorted: collections create sends name before description.
  const std::vector<CommandCase> cases = {
      {{"accounts"}, "GET", "/rest-api/accounts",
       R"([{"id":"a/1","phone_number":"+1","is_active":true,"schedule_days":["mon"],"schedule_variance":5}])", "", "",
       "[\n  {\n    \"id\": \"a/1\",\n    \"phone_number\": \"+1\",\n    \"name\": null,\n"
       "    \"connection_status\": null,\n    \"is_active\": true,\n    \"schedule_enabled\": null,\n"
       "    \"schedule_days\": [\n      \"mon\"\n    ],\n    \"schedule_on_time\": null,\n"
       "    \"schedule_off_time\": null,\n    \"schedule_variance\": 5,\n    \"schedule_timezone\": null\n  }\n]\n"},
      {{"accounts", "messages", "a1", "--pagesize", "20"}, "GET", "/rest-api/accounts/a1/messages", "[]",
       "pagesize=20", "", "[]\n"},
      {{"accounts", "update", "a/1", "--body", R"( {"b":2,"a":1,"a":3} )"}, "PATCH", "/rest-api/accounts/a%2F1",
       R"({"id":"a/1","phone_number":"+1","is_active":true,"schedule_days":["mon"],"schedule_variance":5})", "",
       R"({"a":3,"b":2})", kAccountPrinted},
      {{"messages", "--pagesize", "5"}, "GET", "/rest-api/messages",
       R"([{"id":"m1","body":"hi","from_me":true,"chat":{"id":"c1","name":"C"}}])", "pagesize=5", "",
       "[\n  {\n    \"id\": \"m1\",\n    \"body\": \"hi\",\n    \"timestamp\": null,\n    \"from_me\": true,\n"
       "    \"message_type\": null,\n    \"chat\": {\n      \"id\": \"c1\",\n      \"name\": \"C\"\n    }\n  }\n]\n"},
      {{"send-message", "--recipient", "123", "--content", "hi"}, "POST", "/rest-api/messages",
       R"({"mode":"now","deliveries":[{"account_phone":"+1"}]})", "", R"({"content":"hi","recipient":"123"})",
       "{\n  \"mode\": \"now\",\n  \"deliveries\": [\n    {\n      \"id\": null,\n      \"account_phone\": \"+1\",\n"
       "      \"chat_id\": null,\n      \"recipient_phone\": null,\n      \"timestamp\": null\n    }\n  ]\n}\n"},
      {{"chats"}, "GET", "/rest-api/chats", "[]", "", "", "[]\n"},
      {{"chats", "search", "ab c", "--pagesize", "20"}, "GET", "/rest-api/chats/search", "[]", "pagesize=20&q=ab+c",
       "", "[]\n"},
      {{"chats", "messages", "c1"}, "GET", "/rest-api/chats/c1/messages",
       R"(!{"success":true,"data":[{"id":"m1","from_me":false}],)"
       R"("meta":{"pagesize":100,"chat":{"id":"c1","is_group":true,"account_id":"a1"}}})",
       "", "",
       "{\n  \"chat\": {\n    \"id\": \"c1\",\n    \"name\": null,\n    \"saved_name\": null,\n"
       "    \"pushname\": null,\n    \"short_name\": null,\n    \"phone\": null,\n    \"is_group\": true,\n"
       "    \"last_message_time\": null,\n    \"account_id\": \"a1\"\n  },\n  \"messages\": [\n    {\n"
       "      \"id\": \"m1\",\n      \"body\": null,\n      \"timestamp\": null,\n      \"from_me\": false,\n"
       "      \"message_type\": null\n    }\n  ],\n  \"pagesize\": 100\n}\n"},
      {{"collections", "--pagesize", "0x10"}, "GET", "/rest-api/collections", "[]", "pagesize=16", "", "[]\n"},
      {{"collections", "get", "\u00e9"}, "GET", "/rest-api/collections/%C3%A9",
       R"({"id":"col","schema":{"type":"object"},"sortable_fields":[]})", "", "", kCollectionPrinted},
      {{"collections", "records", "col", "--pagesize", "3"}, "GET", "/rest-api/collections/col/records",
       R"([{"z":1,"a":"<&>"}])", "pagesize=3", "", "[\n  {\n    \"a\": \"\\u003c\\u0026\\u003e\",\n    \"z\": 1\n  }\n]\n"},
      {{"collections", "create", "--name", "N", "--description", "D", "--schema", R"({"type":"object"})"}, "POST",
       "/rest-api/collections", R"({"id":"col","schema":{"type":"object"},"sortable_fields":[]})", "",
       R"({"name":"N","description":"D","schema":{"type":"object"}})", kCollectionPrinted},
      {{"records", "--collection", "col", "--pagesize", "50"}, "GET", "/rest-api/records", "[]",
       "collection=col&pagesize=50", "", "[]\n"},
      {{"records", "get", "a/b c"}, "GET", "/rest-api/records/a%2Fb%20c", R"({"id":"r1"})", "", "",
       "{\n  \"id\": \"r1\"\n}\n"},
      {{"records", "create", "--collection", "c", "--name", "n", "--title", "t", "--description", "d", "--data",
        R"({"k":[1,2]})"},
       "POST", "/rest-api/records", R"({"name":"n","id":"r2"})", "",
       R"({"collection":"c","name":"n","title":"t","description":"d","data":{"k":[1,2]}})",
       "{\n  \"id\": \"r2\",\n  \"name\": \"n\"\n}\n"},
      {{"schedules", "--status", "paused", "--pagesize", "10"}, "GET", "/rest-api/schedules", "[]",
       "pagesize=10&status=paused", "", "[]\n"},
      {{"schedules", "get", "s1"}, "GET", "/rest-api/schedules/s1", kScheduleReply, "", "", kSchedulePrinted},
      {{"schedules", "create", "--body", R"({"content":"x"})"}, "POST", "/rest-api/schedules", kScheduleReply, "",
       R"({"content":"x"})", kSchedulePrinted},
      {{"schedules", "update", "s1", "--file", bodyFile}, "PATCH", "/rest-api/schedules/s1", kScheduleReply, "",
       R"({"status":"paused"})", kSchedulePrinted},
      {{"schedules", "delete", "s1"}, "DELETE", "/rest-api/schedules/s1", R"({"id":"s1","deleted":true})", "", "",
       "{\n  \"id\": \"s1\",\n  \"deleted\": true\n}\n"},
      {{"scheduled-messages", "--date", "2025-01-01"}, "GET", "/rest-api/scheduled-messages",
       R"([{"id":"sm1","status":"pending"}])", "date=2025-01-01", "",
       "[\n  {\n    \"id\": \"sm1\",\n    \"status\": \"pending\",\n    \"body\": null,\n    \"recipient\": null,\n"
       "    \"date_scheduled\": null,\n    \"date_sent\": null,\n    \"account\": null,\n    \"company\": null,\n"
       "    \"scheduling_config\": null,\n    \"date_created\": null\n  }\n]\n"},
      {{"scheduled-messages", "delete", "sm1"}, "DELETE", "/rest-api/scheduled-messages/sm1",
       R"({"id":"sm1","deleted":true})", "", "", "{\n  \"id\": \"sm1\",\n  \"deleted\": true\n}\n"},
      {{"settings"}, "GET", "/rest-api/settings", R"({"id":"set","activate_mode":"AUTO","keep_chats_unread":true})",
       "", "",
       "{\n  \"id\": \"set\",\n  \"activate_agent_on_new_conversation\": false,\n"
       "  \"activate_agent_on_new_message\": false,\n  \"activate_mode\": \"AUTO\",\n  \"keep_chats_unread\": true,\n"
       "  \"complex_ui_enabled\": false,\n  \"start_command\": null,\n  \"draft_command\": null,\n"
       "  \"pause_command\": null,\n  \"stop_command\": null,\n  \"refresh_command\": null\n}\n"},
      {{"settings", "update", "--body", "null"}, "PATCH", "/rest-api/settings", R"({"id":"set"})", "", "null",
       "{\n  \"id\": \"set\",\n  \"activate_agent_on_new_conversation\": false,\n"
       "  \"activate_agent_on_new_message\": false,\n  \"activate_mode\": \"\",\n  \"keep_chats_unread\": false,\n"
       "  \"complex_ui_enabled\": false,\n  \"start_command\": null,\n  \"draft_command\": null,\n"
       "  \"pause_command\": null,\n  \"stop_command\": null,\n  \"refresh_command\": null\n}\n"},
      {{"profile"}, "GET", "/rest-api/profile", R"({"first_name":"Ann","companies":{"name":"Acme"}})", "", "",
       "{\n  \"first_name\": \"Ann\",\n  \"last_name\": null,\n  \"email\": null,\n  \"companies\": {\n"
       "    \"name\": \"Acme\",\n    \"email\": null,\n    \"phone\": null,\n    \"website\": null,\n"
       "    \"country\": null\n  }\n}\n"},
      {{"profile", "update", "--body", R"({"first_name":"Bo"})"}, "PATCH", "/rest-api/profile",
       R"({"first_name":"Bo"})", "", R"({"first_name":"Bo"})",
       "{\n  \"first_name\": \"Bo\",\n  \"last_name\": null,\n  \"email\": null,\n  \"companies\": null\n}\n"},
  };
  // Guards against a row being lost in an edit. The missing token test expects the same count for
  // its own list.
  ASSERT_EQ(cases.size(), 26u);
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(label(c.args));
    // A new server for each row keeps the request log to that row's traffic, which the count of
    // one below relies on.
    FakeServer server;
    server.on(c.method, c.path, replyFor(c.replyData));
    const CliRun r = runAgainst(server, c.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.printed);
    const auto requests = server.requests();
    // An assertion rather than an expectation, because the lines below index the first request and
    // would read past the end of an empty log. When it fails, the test ends and later rows do not
    // run.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].query, c.query);
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
  }
}

// An error reply with a 404 status must fill standard error with the error code and then the
// message, each on its own line, leave standard output empty and end with status 1.
TEST(Catalogue, ServiceRefusalGoesToStandardError) {
  FakeServer server;
  server.on("GET", "/rest-api/chats/c9/messages",
            Reply::json(R"({"success":false,"error":"not_found","message":"Chat not found"})", 404));
  const CliRun r = runAgainst(server, {"chats", "messages", "c9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: not_found\nmessage: Chat not found\n");
}

// Both values are accepted, not refused: the command succeeds and the pagesize parameter is
// missing from the query. The "-5" case also shows that a value with a leading dash is taken as
// the value of --pagesize and not as another flag.
TEST(Catalogue, PageSizeZeroOrLessSendsNone) {
  for (const char* size : {"0", "-5"}) {
    FakeServer server;
    server.on("GET", "/rest-api/messages", Reply::data("[]"));
    const CliRun r = runAgainst(server, {"messages", "--pagesize", size});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.last().query, "") << size;
  }
}

// --- Faults found by the parser: usage text shown, nothing sent -----------

struct ParserCase {
  std::vector<std::string> args;
  std::string firstLine;  // the line after which the usage text follows
};

// Commands without positional arguments report the first stray word as an unknown command, so
// "messages x y" names x. Commands that take an id or a search text report how many arguments they
// got. A token is set in these runs, so the fault cannot come from its absence.
TEST(Catalogue, ArgumentRulesAndRequiredFlags) {
  const std::vector<ParserCase> cases = {
      {{"accounts", "extra"}, R"(Error: unknown command "extra" for "parlora accounts")"},
      {{"messages", "x", "y"}, R"(Error: unknown command "x" for "parlora messages")"},
      {{"send-message", "hi"}, R"(Error: unknown command "hi" for "parlora send-message")"},
      {{"chats", "x"}, R"(Error: unknown command "x" for "parlora chats")"},
      {{"collections", "x"}, R"(Error: unknown command "x" for "parlora collections")"},
      {{"collections", "create", "--name", "n", "x"},
       R"(Error: unknown command "x" for "parlora collections create")"},
      {{"records", "x"}, R"(Error: unknown command "x" for "parlora records")"},
      {{"records", "create", "--collection", "c", "--name", "n", "x"},
       R"(Error: unknown command "x" for "parlora records create")"},
      {{"schedules", "x"}, R"(Error: unknown command "x" for "parlora schedules")"},
      {{"schedules", "create", "x"}, R"(Error: unknown command "x" for "parlora schedules create")"},
      {{"scheduled-messages", "x"}, R"(Error: unknown command "x" for "parlora scheduled-messages")"},
      {{"settings", "x"}, R"(Error: unknown command "x" for "parlora settings")"},
      {{"settings", "update", "x"}, R"(Error: unknown command "x" for "parlora settings update")"},
      {{"profile", "x"}, R"(Error: unknown command "x" for "parlora profile")"},
      {{"profile", "update", "x"}, R"(Error: unknown command "x" for "parlora profile update")"},
      {{"accounts", "messages"}, "Error: accepts 1 arg(s), received 0"},
      {{"accounts", "update", "a", "b", "--body", "{}"}, "Error: accepts 1 arg(s), received 2"},
      {{"chats", "search"}, "Error: accepts 1 arg(s), received 0"},
      {{"chats", "messages", "a", "b"}, "Error: accepts 1 arg(s), received 2"},
      {{"collections", "get"}, "Error: accepts 1 arg(s), received 0"},
      {{"collections", "records", "a", "b", "c"}, "Error: accepts 1 arg(s), received 3"},
      {{"records", "get"}, "Error: accepts 1 arg(s), received 0"},
      {{"schedules", "get"}, "Error: accepts 1 arg(s), received 0"},
      {{"schedules", "get", "a", "b"}, "Error: accepts 1 arg(s), received 2"},
      {{"schedules", "update", "--body", "{}"}, "Error: accepts 1 arg(s), received 0"},
      {{"schedules", "delete"}, "Error: accepts 1 arg(s), received 0"},
      {{"scheduled-messages", "delete", "a", "b"}, "Error: accepts 1 arg(s), received 2"},
      // Required flags are checked before the handler looks at --schema or --data.
      {{"collections", "create"}, R"(Error: required flag(s) "name" not set)"},
      {{"collections", "create", "--schema", "[1]"}, R"(Error: required flag(s) "name" not set)"},
      {{"records", "create"}, R"(Error: required flag(s) "collection", "name" not set)"},
      {{"records", "create", "--name", "n", "--data", "{bad"}, R"(Error: required flag(s) "collection" not set)"},
      {{"records", "create", "--collection", "c"}, R"(Error: required flag(s) "name" not set)"},
      // A group's own flags are not inherited by its sub-commands.
      {{"records", "get", "r1", "--collection", "c"}, "Error: unknown flag: --collection"},
      {{"schedules", "get", "s1", "--status", "x"}, "Error: unknown flag: --status"},
      {{"scheduled-messages", "delete", "d1", "--date", "x"}, "Error: unknown flag: --date"},
  };
  for (const ParserCase& c : cases) {
    SCOPED_TRACE(label(c.args));
    FakeServer server;
    const CliRun r = runAgainst(server, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Joining the newline and "Usage:" to the expected text pins the whole first line, since a
    // longer message would not match. The usage text itself is left unchecked, so rewording it
    // does not break these rows.
    EXPECT_TRUE(r.err.starts_with(c.firstLine + "\nUsage:")) << r.err;
    EXPECT_TRUE(server.requests().empty());
  }
}

// The check for required flags asks whether the flag was given, not whether it has a value. With
// --name "" the command goes ahead and sends {"name":""}, while the null schema is left out of the
// body.
TEST(Catalogue, RequiredFlagGivenEmptyCounts) {
  FakeServer server;
  server.on("POST", "/rest-api/collections", Reply::data(R"({"id":"c"})"));
  const CliRun r = runAgainst(server, {"collections", "create", "--name", "", "--schema", "null"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.last().body, R"({"name":""})");
}

// For --schema the values {}, null and the empty string all drop the member from the body; for
// --data the first two are tried. A single space is different: the input fault test expects it to
// be refused as JSON that ends too early.
TEST(Catalogue, EmptySchemaAndDataAreLeftOut) {
  struct Case {
    std::vector<std::string> args;
    std::string path, body;
  } cases[] = {
      {{"collections", "create", "--name", "x", "--schema", "{}"}, "/rest-api/collections", R"({"name":"x"})"},
      {{"collections", "create", "--name", "x", "--schema", "null"}, "/rest-api/collections", R"({"name":"x"})"},
      {{"collections", "create", "--name", "x", "--schema", ""}, "/rest-api/collections", R"({"name":"x"})"},
      {{"records", "create", "--collection", "c", "--name", "n", "--data", "null"}, "/rest-api/records",
       R"({"collection":"c","name":"n"})"},
      {{"records", "create", "--collection", "c", "--name", "n", "--data", "{}"}, "/rest-api/records",
       R"({"collection":"c","name":"n"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.args));
    FakeServer server;
    server.on("POST", c.path, Reply::data(R"({"id":"x"})"));
    const CliRun r = runAgainst(server, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.last().body, c.body);
  }
}

// --- The handler's own order: input step, token, request ------------------

struct FaultCase {
  std::vector<std::string> args;
  std::string err;  // the whole of standard error; a trailing * matches a prefix
};

// Compares standard error exactly, or by prefix when the expected text ends in a star. The prefix
// form still demands a final newline, so a message cut short is noticed. An expected text whose
// real last character is a star cannot be written this way.
void expectErr(const std::string& got, const std::string& want) {
  if (want.ends_with('*')) {
    EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 1)) && got.ends_with("\n")) << got;
  } else {
    EXPECT_EQ(got, want);
  }
}

// Each command line runs without a token and then with one, and must report the same fault both
// times. If a handler looked at the token first, the run without one would print the token message
// instead.
TEST(Catalogue, InputFaultsComeBeforeTheMissingToken) {
  testkit::TempDir dir;
  // This path is never created, so a command that tries to read it fails with the system's "No
  // such file or directory" text.
  const std::string missing = (dir.path() / "missing.json").string();
  const std::string empty = dir.write("empty.json", "");
  // Some rows hold two faults to fix which one wins: giving both --body and --file is reported
  // before the missing file is opened, and a bad --repeat before the missing attachment. Columns
  // count from 1: in {"a":1} {"b":2} the first object takes columns 1 to 7 and the space is 8, so
  // the second brace is at column 9.
  const std::vector<FaultCase> cases = {
      {{"accounts", "update", "a1"}, "error: --body or --file is required\n"},
      {{"accounts", "update", "a1", "--file", empty}, "error: --file " + empty + " is empty\n"},
      {{"accounts", "update", "a1", "--body", "  "}, "error: --body or --file is required\n"},
      {{"accounts", "update", "a1", "--body", "[1,2]"},
       "error: invalid JSON body: expected an object, got array\n"},
      {{"schedules", "create", "--body", "{}", "--file", missing}, "error: use either --body or --file, not both\n"},
      {{"schedules", "update", "s1", "--file", missing}, "error: read --file: " + missing + ": No such file or directory\n"},
      {{"settings", "update", "--body", "{\"a\":1} {\"b\":2}"},
       "error: invalid JSON body: invalid character '{' after top-level value at line 1, column 9\n"},
      {{"profile", "update", "--body", "42"}, "error: invalid JSON body: expected an object, got number\n"},
      {{"collections", "create", "--name", "x", "--schema", "[1]"},
       "error: invalid --schema JSON: expected an object, got array\n"},
      {{"collections", "create", "--name", "x", "--schema", " "},
       "error: invalid --schema JSON: unexpected end of JSON input at line 1, column 2\n"},
      {{"records", "create", "--collection", "c", "--name", "n", "--data", "{bad"},
       "error: invalid --data JSON: invalid character 'b' looking for beginning of object key string at line 1, "
       "column 2\n"},
      {{"send-message"},
       "error: provide flags (--content/--attachment + recipient) or --body/--file\n"},
      {{"send-message", "--content", "   "},
       "error: provide flags (--content/--attachment + recipient) or --body/--file\n"},
      {{"send-message", "--repeat", "{bad", "--attachment", missing}, "error: invalid --repeat JSON: *"},
      {{"send-message", "--recipient", "r", "--attachment", missing},
       "error: read --attachment " + missing + ": No such file or directory\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(label(c.args));
    FakeServer server;
    for (const char* token : {"", "tok"}) {
      const CliRun r = runAgainst(server, c.args, token);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      expectErr(r.err, c.err);
    }
    // The server is shared by both runs of a row, so this covers the run with a token as well as
    // the one without.
    EXPECT_TRUE(server.requests().empty());
  }
}

// The handlers read files only up to the bound on a response body.
TEST(Catalogue, FilesAreReadUpToTheResponseBound) {
  testkit::TempDir dir;
  // This text is exactly 17 bytes long, the same as the bound set below, so it must still be
  // accepted. Changing the text means changing the bounds 17 and 16 and the messages with them.
  const std::string body = dir.write("body.json", R"({"language":"en"})");
  // At 18 bytes this is one past the bound, the smallest file that must be refused.
  const std::string image = dir.write("big.png", std::string(18, 'x'));
  const std::string bound = "larger than 17 bytes\n";
  // The last row attaches the 17 byte file twice. Each copy fits alone, but together they make 34
  // bytes, so the limit also applies to the sum of the attachments and has a message of its own.
  struct Case {
    std::vector<std::string> args;
    std::string err;  // "" for success
  } cases[] = {
      {{"settings", "update", "--file", body}, ""},
      {{"send-message", "--file", body}, ""},
      {{"send-message", "--attachment", body}, ""},
      {{"send-message", "--attachment", image}, "error: read --attachment " + image + ": " + bound},
      {{"send-message", "--attachment", body, "--attachment", body},
       "error: read --attachment " + body + ": the attachments together are larger than 17 bytes\n"},
  };
  FakeServer server;
  // The rows call different paths, so one fallback answers them all. The reply is 11 bytes; one
  // longer than maxBody would break the success rows for a reason unrelated to files.
  server.fallback(Reply::json(R"({"data":{}})"));  // within the bound too
  Hooks hooks = fastHooks();
  hooks.http.maxBody = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.args));
    // Calls runCli directly because runAgainst builds its own hooks and would lose the changed
    // maxBody.
    const CliRun r = runCli(c.args, envFor(server), hooks);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.err);
  }
  // Lowering the bound by one makes the same 17 byte file fail, which shows that the limit is
  // inclusive: a file of exactly maxBody bytes passes.
  hooks.http.maxBody = 16;
  const CliRun over = runCli({"settings", "update", "--file", body}, envFor(server), hooks);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "error: read --file: " + body + ": larger than 16 bytes\n");
}

// Record lists are printed as they are read: the same text as a list printed
// whole, and nothing at all when a later part of the response is refused.
TEST(Catalogue, RecordListsPrintedAsTheyAreRead) {
  // The expected text for {"b":1,"a":{"y":2,"x":1},"b":[]} followed by null: keys are sorted at
  // both levels, the second b replaces the first, and the null element stays in the list.
  const std::string printed =
      "[\n  {\n    \"a\": {\n      \"x\": 1,\n      \"y\": 2\n    },\n    \"b\": []\n  },\n  null\n]\n";
  struct Case {
    std::vector<std::string> args;
    std::string path;
  };
  // Two commands list records, and both must behave alike, so each goes through the good and the
  // refused reply.
  for (const Case& c : {Case{{"records"}, "/rest-api/records"},
                        Case{{"collections", "records", "c1"}, "/rest-api/collections/c1/records"}}) {
    SCOPED_TRACE(label(c.args));
    FakeServer good;
    good.on("GET", c.path, Reply::data(R"([{"b":1,"a":{"y":2,"x":1},"b":[]},null])"));
    const CliRun ok = runAgainst(good, c.args);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, printed);

    FakeServer bad;
    // The refusal stands after the list, so both elements have been read by the time it is seen.
    // Output must therefore be held back until the response has been read to its end.
    bad.on("GET", c.path, Reply::json(R"({"data":[{"a":1},{"b":2}],"success":false,"error":"late"})"));
    const CliRun refused = runAgainst(bad, c.args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: late\n");
  }
}

// What a streamed list prints is what the whole response says, read to its end.
TEST(Catalogue, RecordListsFollowTheWholeResponse) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string out, err;
  };
  // In the first row the list [1] holds an element that would be refused, but the later data
  // replaces it and no fault remains. In the second, the string is reported and not the number
  // after it. In the third, the broken literal wins over the bad element before it; the closing
  // brace that cuts off "tru" is the 28th character.
  const Case cases[] = {
      {"a later data replaces the first", R"({"data":[1],"data":[{"b":1,"a":2}]})", 0,
       "[\n  {\n    \"a\": 2,\n    \"b\": 1\n  }\n]\n", ""},
      {"a refused element", R"({"data":[{},"x",2],"success":true})", 1, "",
       "error: decode data: cannot unmarshal string into value of type DataRecord\n"},
      {"a fault after the list comes first", R"({"data":["x"],"success":tru})", 1, "",
       "error: decode response: invalid character '}' in literal true (expecting 'e') at line 1, column 28\n"},
      {"data that is no list", R"({"data":{"a":1}})", 1, "",
       "error: decode data: cannot unmarshal object into value of type []DataRecord\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.on("GET", "/rest-api/records", Reply::json(c.body));
    const CliRun r = runAgainst(server, {"records"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }

  // A list whose text goes out in several pieces prints as it would whole.
  std::string list = "[";
  for (int i = 0; i < 30000; ++i) {
    if (i > 0) list += ',';
    list += R"({"n":)" + std::to_string(i) + R"(,"text":"record <)" + std::to_string(i) + R"(> with some words"})";
  }
  list += "]";
  FakeServer server;
  server.on("GET", "/rest-api/records", Reply::data(list));
  const CliRun r = runAgainst(server, {"records"});
  // Stops here on failure, so that the fault is shown without a comparison of megabytes of text
  // after it.
  ASSERT_EQ(r.status, 0) << r.err;
  // Makes sure the list is still large enough for the test to mean something. A record prints as
  // about 80 bytes, so 30000 of them give roughly 2.4 million, above the 2097152 required; a much
  // smaller loop count would fail here.
  EXPECT_GT(r.out.size(), size_t{2} << 20);
  // The expected text comes from parsing the list and indenting it in one go, plus the final
  // newline, so the streamed output is held to the same formatter and not to a stored copy.
  EXPECT_EQ(r.out, json::toIndented(json::parse(list).value()).value() + "\n");
}

// Covers the step between the input checks and the request: with valid input and no token, each
// command must stop with the same message and send nothing.
TEST(Catalogue, MissingTokenStopsEveryCommandBeforeAnyRequest) {
  // The input in each row has to pass the handler's own checks, or that fault would be reported
  // first. That is why the updates carry {} and why send-message is given --timezone: without
  // flags it would stop at its input step. A body or --data of null also passes.
  const std::vector<std::vector<std::string>> commands = {
      {"accounts"},
      {"accounts", "messages", "a1"},
      {"accounts", "update", "a1", "--body", "{}"},
      {"messages"},
      {"send-message", "--timezone", "UTC"},
      {"chats"},
      {"chats", "search", "abc"},
      {"chats", "messages", "c1"},
      {"collections"},
      {"collections", "get", "c1"},
      {"collections", "records", "c1"},
      {"collections", "create", "--name", "n", "--schema", "{}"},
      {"records"},
      {"records", "get", "r1"},
      {"records", "create", "--collection", "c", "--name", "n", "--data", "null"},
      {"schedules"},
      {"schedules", "get", "s1"},
      {"schedules", "create", "--body", "null"},
      {"schedules", "update", "s1", "--body", "{}"},
      {"schedules", "delete", "s1"},
      {"scheduled-messages"},
      {"scheduled-messages", "delete", "m1"},
      {"settings"},
      {"settings", "update", "--body", "{}"},
      {"profile"},
      {"profile", "update", "--body", "{}"},
  };
  ASSERT_EQ(commands.size(), 26u);
  for (const auto& args : commands) {
    SCOPED_TRACE(label(args));
    FakeServer server;
    const CliRun r = runAgainst(server, args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: --token or PARLORA_TOKEN is required\n");
    EXPECT_TRUE(server.requests().empty());
  }
}

}  // namespace
}  // namespace parlora::cli
