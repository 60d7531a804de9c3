/*
 * Calls the Client's operations against one FakeServer and compares the request that went out as
 * well as the result that came back. Each table row holds the call, the request it should cause,
 * the canned response and the expected outcome. Results have many types, so show() turns each into
 * text, which lets one loop compare them all. A second test covers refusals by the API and
 * responses whose data has the wrong shape. The server's recording grows during a test, so
 * requests are judged by the last entry and by the growth in number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/client.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::client {
namespace {

using testkit::FakeServer;
using testkit::Reply;

// The result written compact, or "error: " and the error text.
template <class T>
std::string show(const Result<T>& r) {
  // Errors and values end up in one string, so a row can expect either without a column of its own
  // for errors.
  if (!r) return "error: " + r.error().text();
  // encode returns a result too. value() is taken unchecked, since a record that was just decoded
  // is expected to be writable.
  return encode(*r).value();
}

// Meant for literals written in the tests: the parse is taken to succeed and is not checked.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// The data is pasted in as it stands, so it must already be JSON: "[]" gives
// {"success":true,"data":[]}.
std::string envelope(const std::string& data) { return R"({"success":true,"data":)" + data + "}"; }

// Records in their written form, so that a correct decode writes them back
// unchanged.
const std::string kAccount =
    R"({"id":"a1","phone_number":"+6591234567","name":"Main","connection_status":"open","is_active":true,)"
    R"("schedule_enabled":null,"schedule_days":["mon"],"schedule_on_time":null,"schedule_off_time":null,)"
    R"("schedule_variance":5,"schedule_timezone":null})";
// The comparison is between strings, so the order of members matters here and in the records
// below, and so do the nulls, which are written out. The chat inside a message has just an id and
// a name, unlike the full record that follows.
const std::string kMessage =
    R"({"id":"m1","body":"hi","timestamp":"t","from_me":false,"message_type":"chat","chat":{"id":"c1","name":"Ann"}})";
const std::string kChat =
    R"({"id":"c1","name":"Ann","saved_name":null,"pushname":"ann","short_name":null,"phone":"+1",)"
    R"("is_group":false,"last_message_time":"t","account_id":"a1"})";
// What a chat looks like when the response carried no meta to fill it from: required texts are
// empty, optional ones null and the flag false.
const std::string kEmptyChat =
    R"({"id":"","name":null,"saved_name":null,"pushname":null,"short_name":null,"phone":null,)"
    R"("is_group":false,"last_message_time":null,"account_id":""})";
// No chat member here, in contrast to the account messages: the chat is given once, beside the
// list of messages.
const std::string kChatMessage =
    R"({"id":"m1","body":"hello","timestamp":"t","from_me":true,"message_type":"chat"})";
const std::string kSchedule =
    R"({"id":"s1","status":"active","content":"hi","timezone":"UTC","schedule_type":"recurring","send_at":null,)"
    R"("send_ats":null,"starts_at":"s","ends_at":null,"rrule":"FREQ=WEEKLY","frequency":"weekly","interval":1,)"
    R"("by_day":["MO"],"by_month_day":null,"count":null,"company":"co","chats":[{"id":"c1","name":"Ann"}],)"
    R"("chat_bundles":[],"date_created":"dc","date_updated":null})";
const std::string kScheduledMessage =
    R"({"id":"sm1","status":"pending","body":"b","recipient":"+1","date_scheduled":"d","date_sent":null,)"
    R"("account":"a1","company":"co","scheduling_config":null,"date_created":"dc"})";
const std::string kSendResult =
    R"({"mode":"now","deliveries":[{"id":"d1","account_phone":"+65","chat_id":"c1","recipient_phone":"+1",)"
    R"("timestamp":"t","agent_id":"ag1"}]})";
const std::string kDeleted = R"({"id":"s1","deleted":true})";
const std::string kSettings =
    R"({"id":"set","activate_agent_on_new_conversation":true,"activate_agent_on_new_message":false,)"
    R"("activate_mode":"auto","keep_chats_unread":false,"complex_ui_enabled":true,"start_command":"/start",)"
    R"("draft_command":null,"pause_command":null,"stop_command":"/stop","refresh_command":null})";
// The name is plural, but companies holds a single object. The failure test further down sends an
// array in its place and expects an error.
const std::string kProfile =
    R"({"first_name":"Ann","last_name":null,"email":"a@x","companies":{"name":"Co","email":null,"phone":null,)"
    R"("website":"w","country":"SG"}})";
const std::string kFunction =
    R"({"id":"f1","name":"lookup","title":null,"description":null,"schema_definition":{"type":"object"},)"
    R"("handler":"code","handover_to_human":false,"notify_company_email":null,"url":null,"http_method":null,)"
    R"("code":"return 1","status":"active","sort":2,"date_created":null,"date_updated":null,)"
    R"("company_agents":[{"id":"ag1","name":"Bot"}]})";
// Built from kFunction, so it must stay below it: objects at namespace scope in one source file
// are initialised in the order in which they are defined.
const std::string kAgent =
    R"({"id":"ag1","name":"Bot","description":null,"system_instructions":"be kind","status":"published",)"
    R"("enabled":true,"is_default":false,"web_search_enabled":null,"date_created":null,"date_updated":null,)"
    R"("company_agent_functions":[)" + kFunction + "]}";
// The schema mixes an object with a bare number to show that its members pass through as arbitrary
// JSON, without being forced into one shape.
const std::string kCollection =
    R"({"id":"col1","name":"Leads","description":null,"schema":{"a":{"type":"string"},"b":1},)"
    R"("sortable_fields":["a"],"status":"active","date_created":null,"date_updated":null})";
// The GetRecord row sends these members as name, id, data and still expects this text, so the
// order written does not depend on the order received.
const std::string kRecord = R"({"data":{"phone":"+1"},"id":"r1","name":"n"})";

struct OpCase {
  const char* name;
  // Takes the client as an argument, so the table can be built without one and the same rows could
  // run against any client.
  std::function<std::string(Client&)> call;
  const char* method;
  // Kept undecoded, because a%2Fb as one segment and a/b as two would look alike after decoding.
  const char* path;                 // raw path as received
  const char* query;                // raw query, "" for none
  // No body is different from a JSON null: the row that updates with a null value expects the four
  // bytes null to be sent.
  std::optional<std::string> body;  // nullopt: no body at all
  std::string reply;                // the whole response body (status 200)
  std::string expected;             // the result written compact, or the error
};

// Lambdas that use the values below capture by copy. The returned rows outlive this function, so a
// capture by reference would dangle by the time the test calls them.
std::vector<OpCase> operationCases() {
  const json::Value update = parsed(R"({"name":"x","b":[2,1],"a":null})");
  // Members come out sorted by name, a before b before name, while the array keeps its order of 2,
  // 1 and the null member is not dropped.
  const std::string updateBody = R"({"a":null,"b":[2,1],"name":"x"})";
  // Given out of order as well. Inside the create bodies it appears as {"a":1,"b":2}, while the
  // fields around it keep a fixed order that is not alphabetical, such as name, description,
  // schema, status.
  const json::Object schema = parsed(R"({"b":2,"a":1})").asObject();
  // Query parameters are expected in alphabetical order, as in date before pagesize, and a page
  // size of zero or less or an empty filter is left out. The search text is the exception: q= is
  // sent even when empty. Escaping depends on the place: a space becomes %20 in a path segment but
  // + in a query, and a slash in an id becomes %2F so that it can't split the path. An empty id
  // still produces a request, with nothing between the slashes.
  return {
      {"ListAccounts", [](Client& c) { return show(c.ListAccounts()); }, "GET", "/rest-api/accounts", "",
       std::nullopt, envelope("[" + kAccount + "]"), "[" + kAccount + "]"},
      {"UpdateAccount escapes the id", [=](Client& c) { return show(c.UpdateAccount("a/b c", update)); }, "PATCH",
       "/rest-api/accounts/a%2Fb%20c", "", updateBody, envelope(kAccount), kAccount},
      {"UpdateAccount empty id and null body", [](Client& c) { return show(c.UpdateAccount("", json::Value())); },
       "PATCH", "/rest-api/accounts/", "", "null", envelope(kAccount), kAccount},
      {"ListAccountMessages", [](Client& c) { return show(c.ListAccountMessages("a1", 20)); }, "GET",
       "/rest-api/accounts/a1/messages", "pagesize=20", std::nullopt, envelope("[" + kMessage + "]"),
       "[" + kMessage + "]"},
      {"ListAccountMessages empty id", [](Client& c) { return show(c.ListAccountMessages("", 0)); }, "GET",
       "/rest-api/accounts//messages", "", std::nullopt, envelope("[]"), "[]"},
      {"ListMessages", [](Client& c) { return show(c.ListMessages(250)); }, "GET", "/rest-api/messages",
       "pagesize=250", std::nullopt, envelope("[" + kMessage + "]"), "[" + kMessage + "]"},
      {"ListMessages negative page size", [](Client& c) { return show(c.ListMessages(-5)); }, "GET",
       "/rest-api/messages", "", std::nullopt, envelope("[]"), "[]"},
      {"SendMessage", [=](Client& c) { return show(c.SendMessage(update)); }, "POST", "/rest-api/messages", "",
       updateBody, envelope(kSendResult), kSendResult},
      {"ListChats", [](Client& c) { return show(c.ListChats(20)); }, "GET", "/rest-api/chats", "pagesize=20",
       std::nullopt, envelope("[" + kChat + "]"), "[" + kChat + "]"},
      {"SearchChats empty text", [](Client& c) { return show(c.SearchChats("", 0)); }, "GET",
       "/rest-api/chats/search", "q=", std::nullopt, envelope("[]"), "[]"},
      {"SearchChats encodes the text", [](Client& c) { return show(c.SearchChats("caf\u00e9 & co", 20)); }, "GET",
       "/rest-api/chats/search", "pagesize=20&q=caf%C3%A9+%26+co", std::nullopt, envelope("[" + kChat + "]"),
       "[" + kChat + "]"},
      {"ListChatMessages with meta", [](Client& c) { return show(c.ListChatMessages("c 1", 20)); }, "GET",
       "/rest-api/chats/c%201/messages", "pagesize=20", std::nullopt,
       R"({"success":true,"data":[)" + kChatMessage + R"(],"meta":{"pagesize":20,"chat":)" + kChat + "}}",
       R"({"chat":)" + kChat + R"(,"messages":[)" + kChatMessage + R"(],"pagesize":20})"},
      {"ListChatMessages without meta", [](Client& c) { return show(c.ListChatMessages("c1", 0)); }, "GET",
       "/rest-api/chats/c1/messages", "", std::nullopt, envelope("[]"),
       R"({"chat":)" + kEmptyChat + R"(,"messages":[]})"},
      {"ListChatMessages null meta", [](Client& c) { return show(c.ListChatMessages("c1", 0)); }, "GET",
       "/rest-api/chats/c1/messages", "", std::nullopt, R"({"data":[],"meta":null})",
       R"({"chat":)" + kEmptyChat + R"(,"messages":[]})"},
      {"ListChatMessages bad meta", [](Client& c) { return show(c.ListChatMessages("c1", 0)); }, "GET",
       "/rest-api/chats/c1/messages", "", std::nullopt, R"({"data":[],"meta":{"pagesize":"20"}})",
       "error: decode meta: cannot unmarshal string into field chatMessagesMeta.pagesize of type int64"},
      {"ListChatMessages null data", [](Client& c) { return show(c.ListChatMessages("c1", 0)); }, "GET",
       "/rest-api/chats/c1/messages", "", std::nullopt, R"({"data":null,"meta":{"pagesize":20}})",
       "error: decode response: missing data"},
      {"ListSchedules no filters", [](Client& c) { return show(c.ListSchedules(0, "")); }, "GET",
       "/rest-api/schedules", "", std::nullopt, envelope("[" + kSchedule + "]"), "[" + kSchedule + "]"},
      {"ListSchedules filters", [](Client& c) { return show(c.ListSchedules(10, "paused")); }, "GET",
       "/rest-api/schedules", "pagesize=10&status=paused", std::nullopt, envelope("[]"), "[]"},
      {"ListScheduledMessages", [](Client& c) { return show(c.ListScheduledMessages(5, "2024-05-01")); }, "GET",
       "/rest-api/scheduled-messages", "date=2024-05-01&pagesize=5", std::nullopt,
       envelope("[" + kScheduledMessage + "]"), "[" + kScheduledMessage + "]"},
      {"ListScheduledMessages no filters", [](Client& c) { return show(c.ListScheduledMessages(0, "")); }, "GET",
       "/rest-api/scheduled-messages", "", std::nullopt, envelope("[]"), "[]"},
      {"GetSchedule", [](Client& c) { return show(c.GetSchedule("s1")); }, "GET", "/rest-api/schedules/s1", "",
       std::nullopt, envelope(kSchedule), kSchedule},
      {"CreateSchedule", [=](Client& c) { return show(c.CreateSchedule(update)); }, "POST", "/rest-api/schedules",
       "", updateBody, envelope(kSchedule), kSchedule},
      {"UpdateSchedule", [=](Client& c) { return show(c.UpdateSchedule("s?1", update)); }, "PATCH",
       "/rest-api/schedules/s%3F1", "", updateBody, envelope(kSchedule), kSchedule},
      {"DeleteSchedule", [](Client& c) { return show(c.DeleteSchedule("s#1")); }, "DELETE",
       "/rest-api/schedules/s%231", "", std::nullopt, envelope(kDeleted), kDeleted},
      {"DeleteScheduledMessage", [](Client& c) { return show(c.DeleteScheduledMessage("m;1,%")); }, "DELETE",
       "/rest-api/scheduled-messages/m%3B1%2C%25", "", std::nullopt, envelope(kDeleted), kDeleted},
      {"GetSettings", [](Client& c) { return show(c.GetSettings()); }, "GET", "/rest-api/settings", "",
       std::nullopt, envelope(kSettings), kSettings},
      {"UpdateSettings", [=](Client& c) { return show(c.UpdateSettings(update)); }, "PATCH", "/rest-api/settings",
       "", updateBody, envelope(kSettings), kSettings},
      {"GetProfile", [](Client& c) { return show(c.GetProfile()); }, "GET", "/rest-api/profile", "", std::nullopt,
       envelope(kProfile), kProfile},
      {"UpdateProfile", [=](Client& c) { return show(c.UpdateProfile(update)); }, "PATCH", "/rest-api/profile", "",
       updateBody, envelope(kProfile), kProfile},
      {"ListAgents all filters", [](Client& c) { return show(c.ListAgents(Archived::yes, "draft", "bot")); }, "GET",
       "/rest-api/agents", "archived=true&q=bot&status=draft", std::nullopt, envelope("[" + kAgent + "]"),
       "[" + kAgent + "]"},
      {"ListAgents no filters", [](Client& c) { return show(c.ListAgents(Archived::no, "", "")); }, "GET",
       "/rest-api/agents", "", std::nullopt, envelope("[]"), "[]"},
      {"ListAgentFunctions status", [](Client& c) { return show(c.ListAgentFunctions("active", "")); }, "GET",
       "/rest-api/agent-functions", "status=active", std::nullopt, envelope("[" + kFunction + "]"),
       "[" + kFunction + "]"},
      {"ListAgentFunctions search", [](Client& c) { return show(c.ListAgentFunctions("", "x y")); }, "GET",
       "/rest-api/agent-functions", "q=x+y", std::nullopt, envelope("[]"), "[]"},
      {"ListCollections", [](Client& c) { return show(c.ListCollections(50)); }, "GET", "/rest-api/collections",
       "pagesize=50", std::nullopt, envelope("[" + kCollection + "]"), "[" + kCollection + "]"},
      {"GetCollection", [](Client& c) { return show(c.GetCollection("\u00e9")); }, "GET",
       "/rest-api/collections/%C3%A9", "", std::nullopt, envelope(kCollection), kCollection},
      {"ListCollectionRecords", [](Client& c) { return show(c.ListCollectionRecords("col1", 0)); }, "GET",
       "/rest-api/collections/col1/records", "", std::nullopt, envelope(R"([{"z":1,"a":2}])"),
       R"([{"a":2,"z":1}])"},
      {"CreateCollection name only",
       [](Client& c) { return show(c.CreateCollection({.Name = "Leads"})); }, "POST",
       "/rest-api/collections", "", R"({"name":"Leads"})", envelope(kCollection), kCollection},
      {"CreateCollection every field",
       [=](Client& c) { return show(c.CreateCollection({.Name = "Leads", .Description = "d", .Schema = schema, .Status = "active"})); }, "POST",
       "/rest-api/collections", "", R"({"name":"Leads","description":"d","schema":{"a":1,"b":2},"status":"active"})",
       envelope(kCollection), kCollection},
      {"ListRecords page size", [](Client& c) { return show(c.ListRecords("", 50)); }, "GET", "/rest-api/records",
       "pagesize=50", std::nullopt, envelope("[" + kRecord + "]"), "[" + kRecord + "]"},
      {"ListRecords collection", [](Client& c) { return show(c.ListRecords("col 1", 0)); }, "GET",
       "/rest-api/records", "collection=col+1", std::nullopt, envelope("[]"), "[]"},
      {"GetRecord escapes the id", [](Client& c) { return show(c.GetRecord("a/b c")); }, "GET",
       "/rest-api/records/a%2Fb%20c", "", std::nullopt, envelope(R"({"name":"n","id":"r1","data":{"phone":"+1"}})"),
       kRecord},
      {"CreateRecord required fields only",
       [](Client& c) { return show(c.CreateRecord({.Collection = "col1", .Name = "n"})); }, "POST",
       "/rest-api/records", "", R"({"collection":"col1","name":"n"})", envelope(kRecord), kRecord},
      {"CreateRecord every field",
       [=](Client& c) { return show(c.CreateRecord({.Collection = "col1",
                                          .Name = "n",
                                          .Title = "t",
                                          .Description = "d",
                                          .Data = schema,
                                          .Status = "draft"})); }, "POST",
       "/rest-api/records", "",
       R"({"collection":"col1","name":"n","title":"t","description":"d","data":{"a":1,"b":2},"status":"draft"})",
       envelope(kRecord), kRecord},
  };
}

TEST(Operations, RequestsAndResults) {
  FakeServer server;
  // The URL is the bare origin, so the /rest-api prefix in the expected paths comes from the
  // client. One client runs all rows, so nothing of one operation may leak into the next.
  Client client = New(server.url(), "tok-1");
  for (const OpCase& c : operationCases()) {
    SCOPED_TRACE(c.name);
    // Set as the fallback and not for one path: a request to a wrong path still gets the reply,
    // and the mistake shows up in the path check below instead of as a confusing decode error.
    server.fallback(Reply::json(c.reply));
    // Read just before the call, since the requests of all earlier rows are still in the
    // recording.
    const size_t before = server.requests().size();
    EXPECT_EQ(c.call(client), c.expected);
    // This must hold before last() is used. If no request had gone out, last() would still show
    // the previous row's request, and the checks would judge the wrong one.
    ASSERT_EQ(server.requests().size(), before + 1) << "one request per operation";
    const testkit::RecordedRequest r = server.last();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    // The query alone can't tell a target without a question mark from one that ends in a bare
    // one. This demands a question mark exactly when a query is expected.
    EXPECT_EQ(r.target.find('?') != std::string::npos, !std::string(c.query).empty());
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Accept"), "application/json");
    if (c.body) {
      EXPECT_EQ(r.body, *c.body);
      EXPECT_EQ(r.header("Content-Type"), "application/json");
      // Counted in bytes of the encoded text, so the null body must announce 4.
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body->size()));
    } else {
      EXPECT_EQ(r.body, "");
      // These are absent for the DELETE rows too, not only for GET: a request without a body must
      // not describe one.
      EXPECT_FALSE(r.hasHeader("Content-Type"));
      EXPECT_FALSE(r.hasHeader("Content-Length"));
    }
  }
}

TEST(Operations, FailuresComeBackUnchanged) {
  FakeServer server;
  Client client = New(server.url(), "tok");

  server.fallback(Reply::json(R"({"success":false,"error":"not_found","message":"Chat not found"})", 404));
  const auto refused = client.ListChatMessages("c1", 20);
  ASSERT_FALSE(refused);
  // asAPIError gives a pointer that is null for other kinds of error, so it has to be checked
  // before the status is read through it.
  ASSERT_NE(refused.error().asAPIError(), nullptr);
  EXPECT_EQ(refused.error().asAPIError()->StatusCode, 404);
  // The text is put together from the HTTP status, the error member and the message member of the
  // response, in that order.
  EXPECT_EQ(refused.error().text(), "API error 404: not_found \u2014 Chat not found");

  // Each response has status 200 and claims success, so the failure can come only from decoding
  // its data. Capturing by reference is fine here, because the calls are made before the client
  // goes out of scope.
  const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
      {envelope(R"({"schedule_variance":1.5})"), [&] { return show(client.UpdateAccount("a", json::Value())); }},
      {envelope(R"("null")"), [&] { return show(client.GetRecord("r")); }},
      {envelope(R"({"companies":[]})"), [&] { return show(client.GetProfile()); }},
      {envelope(R"([{"id":"a"},{"id":2}])"), [&] { return show(client.ListAccounts()); }},
  };
  // Matched to the cases above by position, so both lists need the same length and order. The
  // texts name the record type, the field as spelled in the JSON and the type wanted. In the list
  // of accounts the first element decodes and the second fails, which makes the whole list an
  // error, and no index is given.
  const std::vector<std::string> expected = {
      "error: decode data: cannot unmarshal number 1.5 into field Account.schedule_variance of type int64",
      "error: decode data: cannot unmarshal string into value of type DataRecord",
      "error: decode data: cannot unmarshal array into field Profile.companies of type ProfileCompany",
      "error: decode data: cannot unmarshal number 2 into field Account.id of type string",
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Replaces the previous fallback, so it has to be set before the call on the next line.
    server.fallback(Reply::json(cases[i].first));
    EXPECT_EQ(cases[i].second(), expected[i]);
  }
}

}  // namespace
}  // namespace parlora::client
