#include "client/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace parlora::client {
namespace {

// Decodes `text` as T and writes it back compact; a failure gives "error: " and
// the decoder's text.
template <class T>
std::string roundTrip(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return "parse error: " + value.error().text();
  T out{};
  if (auto s = decode(*value, out); !s) return "error: " + s.error().text();
  auto written = encode(out);
  return written ? *written : "write error: " + written.error().text();
}

using RoundTrip = std::string (*)(std::string_view);

struct Case {
  const char* name;
  RoundTrip run;
  const char* input;
  const char* expected;
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(c.input), c.expected) << c.name;
  }
}

constexpr const char* kEmptyChat =
    R"({"id":"","name":null,"saved_name":null,"pushname":null,"short_name":null,"phone":null,)"
    R"("is_group":false,"last_message_time":null,"account_id":""})";

// Every record read from {} shows its keys, their order and which are omitted.
TEST(Records, EmptyRecordsWriteEveryKeptFieldInTableOrder) {
  const std::string emptyChat = kEmptyChat;
  const std::string chatMessages = R"({"chat":)" + emptyChat + R"(,"messages":null})";
  const std::string meta = R"({"pagesize":0,"chat":)" + emptyChat + "}";
  const std::vector<Case> cases = {
      {"Account", &roundTrip<Account>, "{}",
       R"({"id":"","phone_number":null,"name":null,"connection_status":null,"is_active":false,)"
       R"("schedule_enabled":null,"schedule_days":null,"schedule_on_time":null,"schedule_off_time":null,)"
       R"("schedule_variance":null,"schedule_timezone":null})"},
      {"Message", &roundTrip<Message>, "{}",
       R"({"id":"","body":null,"timestamp":null,"from_me":false,"message_type":null})"},
      {"ChatSummary", &roundTrip<ChatSummary>, "{}", R"({"id":"","name":null})"},
      {"AgentRef", &roundTrip<AgentRef>, "{}", R"({"id":"","name":null})"},
      {"ScheduleChat", &roundTrip<ScheduleChat>, "{}", R"({"id":"","name":null})"},
      {"ScheduleBundle", &roundTrip<ScheduleBundle>, "{}", R"({"id":"","name":null})"},
      {"SendMessageResult", &roundTrip<SendMessageResult>, "{}", R"({"mode":""})"},
      {"SendMessageDelivery", &roundTrip<SendMessageDelivery>, "{}",
       R"({"id":null,"account_phone":"","chat_id":null,"recipient_phone":null,"timestamp":null})"},
      {"Chat", &roundTrip<Chat>, "{}", kEmptyChat},
      {"ChatMessage", &roundTrip<ChatMessage>, "{}",
       R"({"id":"","body":null,"timestamp":null,"from_me":false,"message_type":null})"},
      {"ChatMessages", &roundTrip<ChatMessages>, "{}", chatMessages.c_str()},
      {"chatMessagesMeta", &roundTrip<chatMessagesMeta>, "{}", meta.c_str()},
      {"Schedule", &roundTrip<Schedule>, "{}",
       R"({"id":"","status":null,"content":null,"timezone":null,"schedule_type":null,"send_at":null,)"
       R"("send_ats":null,"starts_at":null,"ends_at":null,"rrule":null,"frequency":null,"interval":null,)"
       R"("by_day":null,"by_month_day":null,"count":null,"company":null,"chats":null,"chat_bundles":null,)"
       R"("date_created":null,"date_updated":null})"},
      {"ScheduledMessage", &roundTrip<ScheduledMessage>, "{}",
       R"({"id":"","status":null,"body":null,"recipient":null,"date_scheduled":null,"date_sent":null,)"
       R"("account":null,"company":null,"scheduling_config":null,"date_created":null})"},
      {"ScheduleDeleteResult", &roundTrip<ScheduleDeleteResult>, "{}", R"({"id":"","deleted":false})"},
      {"Settings", &roundTrip<Settings>, "{}",
       R"({"id":"","activate_agent_on_new_conversation":false,"activate_agent_on_new_message":false,)"
       R"("activate_mode":"","keep_chats_unread":false,"complex_ui_enabled":false,"start_command":null,)"
       R"("draft_command":null,"pause_command":null,"stop_command":null,"refresh_command":null})"},
      {"Profile", &roundTrip<Profile>, "{}",
       R"({"first_name":null,"last_name":null,"email":null,"companies":null})"},
      {"ProfileCompany", &roundTrip<ProfileCompany>, "{}",
       R"({"name":null,"email":null,"phone":null,"website":null,"country":null})"},
      {"Agent", &roundTrip<Agent>, "{}",
       R"({"id":"","name":"","description":null,"system_instructions":null,"status":null,"enabled":null,)"
       R"("is_default":null,"web_search_enabled":null,"date_created":null,"date_updated":null,)"
       R"("company_agent_functions":null})"},
      {"AgentFunction", &roundTrip<AgentFunction>, "{}",
       R"({"id":"","name":null,"title":null,"description":null,"schema_definition":null,"handler":null,)"
       R"("handover_to_human":null,"notify_company_email":null,"url":null,"http_method":null,"code":null,)"
       R"("status":null,"sort":null,"date_created":null,"date_updated":null,"company_agents":null})"},
      {"Collection", &roundTrip<Collection>, "{}",
       R"({"id":"","name":null,"description":null,"schema":null,"sortable_fields":null,"status":null,)"
       R"("date_created":null,"date_updated":null})"},
      {"DataRecord", &roundTrip<DataRecord>, "{}", "{}"},
      {"CreateCollectionInput", &roundTrip<CreateCollectionInput>, "{}", R"({"name":""})"},
      {"CreateRecordInput", &roundTrip<CreateRecordInput>, "{}", R"({"collection":"","name":""})"},
  };
  runCases(cases);
}

// Records with every field set come back unchanged (inputs are in table
// order), which covers the keys of the fields omitted when empty.
TEST(Records, FullRecordsRoundTrip) {
  const char* account =
      R"({"id":"a1","phone_number":"+65","name":"Main","connection_status":"open","is_active":true,)"
      R"("schedule_enabled":false,"schedule_days":["mon","tue"],"schedule_on_time":"09:00",)"
      R"("schedule_off_time":"18:00","schedule_variance":-15,"schedule_timezone":"Asia/Singapore"})";
  const char* message =
      R"({"id":"m1","body":"hi","timestamp":"t","from_me":true,"message_type":"chat","chat_id":"c1",)"
      R"("chat":{"id":"c1","name":"Ann"}})";
  const char* sendResult =
      R"({"mode":"scheduled","deliveries":[{"id":"d1","account_phone":"+65","chat_id":"c","recipient_phone":"+1",)"
      R"("timestamp":"t","agent_id":"ag","agent_status":"active"}],"scheduled_messages":[{"id":"s1","status":"pending",)"
      R"("body":"b","recipient":"r","date_scheduled":"d","date_sent":null,"account":"a","company":"co",)"
      R"("scheduling_config":"sc","date_created":"dc"}],"schedule":{"id":"x","status":"active","content":"c",)"
      R"("timezone":"UTC","schedule_type":"recurring","send_at":null,"send_ats":["2024-01-01"],"starts_at":"s",)"
      R"("ends_at":"e","rrule":"FREQ=DAILY","frequency":"daily","interval":2,"by_day":["MO"],)"
      R"("by_month_day":[1,"last",null,-1.5],"count":10,"company":"co","chats":[{"id":"c","name":null}],)"
      R"("chat_bundles":[{"id":"b","name":"B"}],"date_created":"dc","date_updated":"du"}})";
  const char* agent =
      R"({"id":"ag","name":"Bot","description":"d","system_instructions":"be nice","status":"published",)"
      R"("enabled":true,"is_default":false,"web_search_enabled":null,"companies":"co","date_created":"dc",)"
      R"("date_updated":"du","company_agent_functions":[{"id":"f","name":"lookup","title":"T","description":"D",)"
      R"("schema_definition":{"properties":{"q":{"type":"string"}},"type":"object"},"handler":"code",)"
      R"("handover_to_human":false,"notify_company_email":true,"url":"https://x","http_method":"POST",)"
      R"("code":"return 1","status":"active","companies":"co","sort":3,"date_created":"dc","date_updated":"du",)"
      R"("company_agents":[{"id":"ag","name":"Bot"}]}]})";
  const char* settings =
      R"({"id":"s","activate_agent_on_new_conversation":true,"activate_agent_on_new_message":true,)"
      R"("activate_mode":"always","keep_chats_unread":true,"complex_ui_enabled":true,"start_command":"/start",)"
      R"("draft_command":"/draft","pause_command":"/pause","stop_command":"/stop","refresh_command":"/refresh"})";
  const char* profile =
      R"({"first_name":"Ann","last_name":"Lee","email":"a@x","companies":{"name":"Co","email":"c@x",)"
      R"("phone":"1","website":"w","country":"SG"}})";
  const char* collection =
      R"({"id":"col","name":"Leads","description":"d","schema":{"a":{"type":"string"},"b":[1,2]},)"
      R"("sortable_fields":["a"],"status":"active","date_created":"dc","date_updated":"du"})";
  const char* chatMessages =
      R"({"chat":{"id":"c","name":"n","saved_name":"s","pushname":"p","short_name":"sh","phone":"1",)"
      R"("is_group":true,"last_message_time":"t","account_id":"a"},"messages":[{"id":"m","body":null,)"
      R"("timestamp":"t","from_me":false,"message_type":"chat"}],"pagesize":20})";
  const char* createRecord =
      R"({"collection":"c","name":"n","title":"t","description":"d","data":{"k":"v"},"status":"draft"})";
  const std::vector<Case> cases = {
      {"Account", &roundTrip<Account>, account, account},
      {"Message", &roundTrip<Message>, message, message},
      {"SendMessageResult", &roundTrip<SendMessageResult>, sendResult, sendResult},
      {"Agent", &roundTrip<Agent>, agent, agent},
      {"Settings", &roundTrip<Settings>, settings, settings},
      {"Profile", &roundTrip<Profile>, profile, profile},
      {"Collection", &roundTrip<Collection>, collection, collection},
      {"ChatMessages", &roundTrip<ChatMessages>, chatMessages, chatMessages},
      {"CreateRecordInput", &roundTrip<CreateRecordInput>, createRecord, createRecord},
  };
  runCases(cases);
}

// The end of the JSON value starting at `pos` in well-formed compact text.
size_t valueEnd(std::string_view text, size_t pos) {
  int depth = 0;
  bool inString = false;
  for (size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
    if (depth == 0 && !inString && i > pos && (c == '"' || c == '}' || c == ']')) return i + 1;
  }
  return text.size();
}

// The written text of member `key` of the re-written record, "absent" when
// the key is not written, or the decode error.
template <class T>
std::string member(std::string_view text, std::string_view key) {
  const std::string written = roundTrip<T>(text);
  if (written.empty() || written[0] != '{') return written;
  size_t pos = 1;
  while (pos < written.size() && written[pos] == '"') {
    const size_t keyEnd = valueEnd(written, pos);
    const size_t end = valueEnd(written, keyEnd + 1);
    if (std::string_view(written).substr(pos + 1, keyEnd - pos - 2) == key) {
      return written.substr(keyEnd + 1, end - keyEnd - 1);
    }
    pos = end + 1;
  }
  return "absent";
}

using MemberOf = std::string (*)(std::string_view, std::string_view);

struct MemberCase {
  const char* name;
  MemberOf run;
  const char* input;
  const char* key;
  const char* expected;
};

void runCases(const std::vector<MemberCase>& cases) {
  for (const MemberCase& c : cases) {
    EXPECT_EQ(c.run(c.input, c.key), c.expected) << c.name;
  }
}

TEST(RecordsWrite, EmptyAndMissingValues) {
  runCases({
      {"empty list stays []", &member<Account>, R"({"schedule_days":[]})", "schedule_days", "[]"},
      {"missing list is null", &member<Account>, "{}", "schedule_days", "null"},
      {"null list is null", &member<Account>, R"({"schedule_days":null})", "schedule_days", "null"},
      {"omitted nullable text absent", &member<Message>, "{}", "chat_id", "absent"},
      {"omitted nullable text null", &member<Message>, R"({"chat_id":null})", "chat_id", "absent"},
      {"held empty nullable text", &member<Message>, R"({"chat_id":""})", "chat_id", R"("")"},
      {"kept nullable text empty", &member<Account>, R"({"name":""})", "name", R"("")"},
      {"null nullable record omitted", &member<Message>, R"({"chat":null})", "chat", "absent"},
      {"nullable record keeps its fields only", &member<Message>,
       R"({"chat":{"id":"c1","name":"Ann","phone":"+1","is_group":true}})", "chat", R"({"id":"c1","name":"Ann"})"},
      {"empty object record keeps nulls", &member<Message>, R"({"chat":{}})", "chat", R"({"id":"","name":null})"},
      {"zero page size omitted", &member<ChatMessages>, R"({"pagesize":0})", "pagesize", "absent"},
      {"chat always an object", &member<ChatMessages>, R"({"chat":null})", "chat", kEmptyChat},
      {"empty deliveries omitted", &member<SendMessageResult>, R"({"deliveries":[]})", "deliveries", "absent"},
      {"empty schedule list omitted", &member<SendMessageResult>, R"({"scheduled_messages":[]})",
       "scheduled_messages", "absent"},
      {"nullable record held empty is written", &member<SendMessageResult>, R"({"schedule":{}})", "schedule",
       R"({"id":"","status":null,"content":null,"timezone":null,"schedule_type":null,"send_at":null,)"
       R"("send_ats":null,"starts_at":null,"ends_at":null,"rrule":null,"frequency":null,"interval":null,)"
       R"("by_day":null,"by_month_day":null,"count":null,"company":null,"chats":null,"chat_bundles":null,)"
       R"("date_created":null,"date_updated":null})"},
      {"empty agent companies omitted", &member<Agent>, R"({"companies":null})", "companies", "absent"},
      {"empty json object kept", &member<Collection>, R"({"schema":{}})", "schema", "{}"},
      {"zero integer kept when not marked", &member<Account>, R"({"schedule_variance":0})", "schedule_variance",
       "0"},
      {"nullable boolean false", &member<Account>, R"({"schedule_enabled":false})", "schedule_enabled", "false"},
  });
}

TEST(RecordsWrite, RequestBodiesLeaveOutEmptyFields) {
  CreateRecordInput record{.Collection = "c", .Name = "n"};
  EXPECT_EQ(encode(record).value(), R"({"collection":"c","name":"n"})");
  record.Data = json::Object{};
  EXPECT_EQ(encode(record).value(), R"({"collection":"c","name":"n"})");
  record.Data = json::Object{{"z", 1}, {"a", json::Value(nullptr)}};
  record.Status = "draft";
  EXPECT_EQ(encode(record).value(), R"({"collection":"c","name":"n","data":{"a":null,"z":1},"status":"draft"})");

  EXPECT_EQ(encode(CreateCollectionInput{.Name = "Leads"}).value(), R"({"name":"Leads"})");
  EXPECT_EQ(encode(CreateCollectionInput{.Name = "", .Description = "d", .Schema = json::Object{{"t", "x"}}})
                .value(),
            R"({"name":"","description":"d","schema":{"t":"x"}})");
}

TEST(RecordsRead, KeyMatching) {
  runCases({
      {"upper-case key", &member<Account>, R"({"ID":"a1"})", "id", R"("a1")"},
      {"mixed-case key", &member<Account>, R"({"Phone_Number":"+65"})", "phone_number", R"("+65")"},
      {"folded long s", &member<Schedule>, "{\"\xC5\xBFtatus\":\"on\"}", "status", R"("on")"},
      {"folded Kelvin sign", &member<Settings>, "{\"\xE2\x84\xAA" "eep_chats_unread\":true}",
       "keep_chats_unread", "true"},
      {"no fold beyond case", &member<Account>, R"({"phonenumber":"+65"})", "phone_number", "null"},
      {"later duplicate wins", &member<Account>, R"({"id":"a","id":"b"})", "id", R"("b")"},
      {"later folded duplicate wins", &member<Account>, R"({"id":"exact","ID":"folded"})", "id", R"("folded")"},
      {"later exact duplicate wins", &member<Account>, R"({"ID":"folded","id":"exact"})", "id", R"("exact")"},
      {"null keeps a text", &member<Account>, R"({"id":"a","id":null})", "id", R"("a")"},
      {"null resets a nullable text", &member<Account>, R"({"name":"a","name":null})", "name", "null"},
      {"null resets a list", &member<Account>, R"({"schedule_days":["mon"],"schedule_days":null})",
       "schedule_days", "null"},
      {"later list replaces", &member<Account>, R"({"schedule_days":["mon","tue"],"schedule_days":["wed"]})",
       "schedule_days", R"(["wed"])"},
      {"nested record merges", &member<Message>, R"({"chat":{"id":"a","name":"n"},"chat":{"id":"b"}})", "chat",
       R"({"id":"b","name":"n"})"},
      {"record merges", &member<ChatMessages>, R"({"chat":{"id":"a","phone":"1"},"chat":{"is_group":true}})",
       "chat",
       R"({"id":"a","name":null,"saved_name":null,"pushname":null,"short_name":null,"phone":"1",)"
       R"("is_group":true,"last_message_time":null,"account_id":""})"},
      {"null keeps a record", &member<ChatMessages>, R"({"chat":{"id":"a"},"chat":null})", "chat",
       R"({"id":"a","name":null,"saved_name":null,"pushname":null,"short_name":null,"phone":null,)"
       R"("is_group":false,"last_message_time":null,"account_id":""})"},
      {"null drops a nullable record", &member<Profile>, R"({"companies":{"name":"Co"},"companies":null})",
       "companies", "null"},
      {"unknown members dropped", &member<ChatSummary>, R"({"x":1,"id":"c","extra":{"y":[]}})", "x", "absent"},
      {"integer beyond 2^53 exact", &member<Account>, R"({"schedule_variance":9007199254740993})",
       "schedule_variance", "9007199254740993"},
      {"smallest integer", &member<Account>, R"({"schedule_variance":-9223372036854775808})", "schedule_variance",
       "-9223372036854775808"},
  });
}

TEST(RecordsRead, FreeValuesAreNormalizedDoubles) {
  runCases({
      {"object keys sorted", &member<Collection>, R"({"schema":{"b":1,"a":{"d":1,"c":2}}})", "schema",
       R"({"a":{"c":2,"d":1},"b":1})"},
      {"later duplicate in object wins", &member<Collection>, R"({"schema":{"a":1,"a":2}})", "schema",
       R"({"a":2})"},
      {"free value sorted", &member<AgentFunction>, R"({"schema_definition":{"type":"object","properties":{}}})",
       "schema_definition", R"({"properties":{},"type":"object"})"},
      {"free value big integer rounds", &member<AgentFunction>, R"({"sort":9007199254740993})", "sort",
       "9007199254740992"},
      {"free value number forms", &member<Schedule>, R"({"by_month_day":[1.50,1e2,-0.0,1E21,0.0000001]})",
       "by_month_day", "[1.5,100,-0,1e+21,1e-7]"},
      {"free value any type", &member<AgentFunction>, R"({"sort":"first"})", "sort", R"("first")"},
      {"null free value", &member<AgentFunction>, R"({"sort":5,"sort":null})", "sort", "null"},
  });
  EXPECT_EQ(roundTrip<DataRecord>(R"({"zeta":1,"Alpha":{"b":[{"y":1,"x":2}]},"alpha":9007199254740993,"zeta":2})"),
            R"({"Alpha":{"b":[{"x":2,"y":1}]},"alpha":9007199254740992,"zeta":2})");
  EXPECT_EQ(roundTrip<DataRecord>("null"), "null");
  EXPECT_EQ(roundTrip<std::vector<DataRecord>>(R"([{"b":1,"a":2},null,{}])"), R"([{"a":2,"b":1},null,{}])");
}

TEST(RecordsRead, WrongTypesFailTheWholeDecode) {
  const std::vector<Case> cases = {
      {"fraction", &roundTrip<Account>, R"({"schedule_variance":1.5})",
       "error: cannot unmarshal number 1.5 into field Account.schedule_variance of type int64"},
      {"exponent", &roundTrip<Account>, R"({"schedule_variance":1e2})",
       "error: cannot unmarshal number 100 into field Account.schedule_variance of type int64"},
      {"integral fraction", &roundTrip<ChatMessages>, R"({"pagesize":20.0})",
       "error: cannot unmarshal number 20 into field ChatMessages.pagesize of type int64"},
      {"beyond int64", &roundTrip<Account>, R"({"schedule_variance":9223372036854775808})",
       "error: cannot unmarshal number 9223372036854775808 into field Account.schedule_variance of type int64"},
      {"string for integer", &roundTrip<Account>, R"({"schedule_variance":"3"})",
       "error: cannot unmarshal string into field Account.schedule_variance of type int64"},
      {"number for text", &roundTrip<Account>, R"({"id":7})",
       "error: cannot unmarshal number 7 into field Account.id of type string"},
      {"string for boolean", &roundTrip<Account>, R"({"is_active":"true"})",
       "error: cannot unmarshal string into field Account.is_active of type bool"},
      {"object for list", &roundTrip<Account>, R"({"schedule_days":{}})",
       "error: cannot unmarshal object into field Account.schedule_days of type []string"},
      {"bad list element", &roundTrip<Account>, R"({"schedule_days":["mon",2]})",
       "error: cannot unmarshal number 2 into field Account.schedule_days of type string"},
      {"array for record", &roundTrip<Profile>, R"({"companies":[]})",
       "error: cannot unmarshal array into field Profile.companies of type ProfileCompany"},
      {"array for json object", &roundTrip<Collection>, R"({"schema":[1]})",
       "error: cannot unmarshal array into field Collection.schema of type object"},
      {"nested path", &roundTrip<Agent>, R"({"company_agent_functions":[{"company_agents":[{"name":true}]}]})",
       "error: cannot unmarshal bool into field Agent.company_agent_functions.company_agents.name of type string"},
      {"fails after good members", &roundTrip<Account>, R"({"id":"a","is_active":true,"name":1})",
       "error: cannot unmarshal number 1 into field Account.name of type string"},
      {"unknown members are not checked", &roundTrip<ChatSummary>, R"({"x":[1,{}],"id":"c"})",
       R"({"id":"c","name":null})"},
      {"top-level list from object", &roundTrip<std::vector<Account>>, "{}",
       "error: cannot unmarshal object into value of type []Account"},
      {"top-level record from string", &roundTrip<Account>, R"("null")",
       "error: cannot unmarshal string into value of type Account"},
      {"record in list", &roundTrip<std::vector<Chat>>, R"([{"id":"a"},{"is_group":1}])",
       "error: cannot unmarshal number 1 into field Chat.is_group of type bool"},
      {"data record from array", &roundTrip<DataRecord>, "[]",
       "error: cannot unmarshal array into value of type DataRecord"},
      {"data record element", &roundTrip<std::vector<DataRecord>>, R"([{},"x"])",
       "error: cannot unmarshal string into value of type DataRecord"},
      {"data records from object", &roundTrip<std::vector<DataRecord>>, "{}",
       "error: cannot unmarshal object into value of type []DataRecord"},
  };
  runCases(cases);
}

TEST(RecordsRead, NullLeavesTopLevelDestinationsAlone) {
  EXPECT_EQ(roundTrip<std::vector<Account>>("null"), "[]");
  EXPECT_EQ(roundTrip<std::vector<Account>>("[]"), "[]");
  EXPECT_EQ(roundTrip<ChatSummary>("null"), R"({"id":"","name":null})");
  EXPECT_EQ(roundTrip<std::vector<ChatSummary>>(R"([null,{"id":"x"}])"),
            R"([{"id":"","name":null},{"id":"x","name":null}])");
}

TEST(RecordsApi, ForEachFieldVisitsTheTableInOrder) {
  Message m{.ID = "m1", .ChatID = "c"};
  std::vector<std::string> seen;
  forEachField(m, [&](std::string_view name, std::string_view key, const auto& value) {
    std::string entry = std::string(name) + "/" + std::string(key);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) entry += "=" + value;
    seen.push_back(entry);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"ID/id=m1", "Body/body", "Timestamp/timestamp", "FromMe/from_me",
                                            "MessageType/message_type", "ChatID/chat_id", "Chat/chat"}));
  std::vector<std::string> keys;
  forEachField(Agent{}, [&](std::string_view, std::string_view key, const auto&) { keys.emplace_back(key); });
  EXPECT_EQ(keys.back(), "company_agent_functions");

  static_assert(isRecord<Account> && isRecord<chatMessagesMeta> && isRecord<CreateRecordInput>);
  static_assert(!isRecord<DataRecord> && !isRecord<std::string> && !isRecord<std::vector<Account>>);
  static_assert(recordName<ScheduleBundle> == "ScheduleBundle");
}

TEST(RecordsApi, DecoderAndBodyWriterWorkInPlace) {
  std::vector<Chat> chats;
  const Decoder decoder = decoderFor(chats);
  ASSERT_TRUE(decoder(json::parse(R"([{"id":"c1","is_group":true}])").value()));
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].ID, "c1");
  EXPECT_TRUE(chats[0].IsGroup);
  EXPECT_FALSE(decoder(json::parse(R"({"id":"c1"})").value()));

  const json::Value body = json::parse(R"({"b":[1, 2],"a":"x"})").value();
  std::string out;
  ASSERT_TRUE(bodyFor(body)(out));
  EXPECT_EQ(out, R"({"a":"x","b":[1,2]})");
  ASSERT_TRUE(bodyFor(json::Value())(out));
  EXPECT_EQ(out, "null");
  EXPECT_FALSE(bodyFor(json::Value(std::nan("")))(out));
}

TEST(RecordsApi, EqualityComparesEveryField) {
  Collection a{.ID = "c", .Schema = json::Object{{"b", 1}, {"a", 2}}};
  Collection b{.ID = "c", .Schema = json::Object{{"a", 2}, {"b", 1}}};
  EXPECT_TRUE(a == b);
  b.Schema->push_back({"c", 3});
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(Agent{.Functions = std::vector<AgentFunction>{{.ID = "f"}}} ==
              Agent{.Functions = std::vector<AgentFunction>{{.ID = "f"}}});
  EXPECT_FALSE(Agent{.Functions = std::vector<AgentFunction>{}} == Agent{});
}

}  // namespace
}  // namespace parlora::client
