// The service's JSON records, each declared once as a field table, and the
// one generic mechanism that reads and writes all of them.
//
// Records
//   Each PARLORA_RECORD(Name, FIELDS) below declares `struct Name` with one
//   member per field, in table order, and its field table. Member names are the
//   field names (ID, PhoneNumber, Functions, ...). C++ types by kind:
//     text -> std::string             nullable text -> std::optional<std::string>
//     boolean -> bool                 nullable boolean -> std::optional<bool>
//     integer -> int64_t              nullable integer -> std::optional<int64_t>
//     list of X -> std::optional<std::vector<X>>   (nullopt: no list, written null)
//     JSON object -> std::optional<json::Object>   (normalized: sorted, unique keys)
//     free JSON value -> json::Value (null: none)  record R -> R
//     nullable record R -> std::optional<R>
//   DataRecord is a json::Value holding a JSON object (or null) with every
//   member kept, normalized with json::normalize.
//
// API (namespace parlora::client)
//   decode(value, out)    reads a record, a std::vector of records, a DataRecord
//                         or a std::vector<DataRecord> from a parsed JSON value.
//                         A wrong JSON type anywhere fails the whole decode with
//                         a text such as "cannot unmarshal number 1.5 into field
//                         Account.schedule_variance of type int64".
//   write(writer, v)      writes any of those (and field values) with a json::Writer.
//   encode(v, style)      the same into a new string.
//   decoderFor(dest)      a client Decoder that decodes into `dest` (kept by reference).
//   bodyFor(v)            a client BodyWriter that writes `v` compact (kept by reference).
//   forEachField(r, f)    calls f(fieldName, jsonKey, value) for each field in
//                         table order; `value` is the member itself.
//   fieldJSONType<R>(key) the JSON type of a field, as a manual names it.
//   isRecord<T>           true for the records declared here.
//   recordName<R>         "Account", "ChatSummary", ...
//
// Reading: members are matched to fields by exact key, else by key under
// simple case folding; unknown members are skipped; a later duplicate wins,
// and for a record (or a held nullable record) its members merge into the
// earlier one's. Null leaves a non-nullable field as it is and makes a
// nullable field, list, object or free value none. Integer fields take only
// integral numbers within int64. Free values and objects are normalized.
//
// Writing: fields in table order; a field marked omitEmpty is left out when it
// is empty (empty text, false, 0, none, no or empty list/object); a nullable
// text holding "" is written as "". Free values go through json::Writer::value.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/records_codec.hpp"

namespace parlora::client {

// The same aliases as in client.hpp (a repeated alias declaration is fine and
// fails to compile if the two ever differ).
using BodyWriter = std::function<Status(std::string& out)>;
using Decoder = std::function<Status(const json::Value& raw)>;

// ---- The records, fields in table order ----
// Where a member has the name of a record type, the type is written
// client::Name so that the member does not change the meaning of the name.

// ChatSummary, AgentRef, ScheduleChat and ScheduleBundle share one shape.
#define PARLORA_ID_NAME(F)                  \
  F(ID, "id", Text, always)                 \
  F(Name, "name", NullableText, always)

PARLORA_RECORD(ChatSummary, PARLORA_ID_NAME)
PARLORA_RECORD(AgentRef, PARLORA_ID_NAME)
PARLORA_RECORD(ScheduleChat, PARLORA_ID_NAME)
PARLORA_RECORD(ScheduleBundle, PARLORA_ID_NAME)

#define PARLORA_ACCOUNT(F)                                           \
  F(ID, "id", Text, always)                                          \
  F(PhoneNumber, "phone_number", NullableText, always)               \
  F(Name, "name", NullableText, always)                              \
  F(ConnectionStatus, "connection_status", NullableText, always)     \
  F(IsActive, "is_active", Boolean, always)                          \
  F(ScheduleEnabled, "schedule_enabled", NullableBoolean, always)    \
  F(ScheduleDays, "schedule_days", ListOf<Text>, always)             \
  F(ScheduleOnTime, "schedule_on_time", NullableText, always)        \
  F(ScheduleOffTime, "schedule_off_time", NullableText, always)      \
  F(ScheduleVariance, "schedule_variance", NullableInteger, always)  \
  F(ScheduleTimezone, "schedule_timezone", NullableText, always)
PARLORA_RECORD(Account, PARLORA_ACCOUNT)

#define PARLORA_MESSAGE(F)                                 \
  F(ID, "id", Text, always)                                \
  F(Body, "body", NullableText, always)                    \
  F(Timestamp, "timestamp", NullableText, always)          \
  F(FromMe, "from_me", Boolean, always)                    \
  F(MessageType, "message_type", NullableText, always)     \
  F(ChatID, "chat_id", NullableText, omitEmpty)            \
  F(Chat, "chat", Nullable<ChatSummary>, omitEmpty)
PARLORA_RECORD(Message, PARLORA_MESSAGE)

#define PARLORA_SEND_MESSAGE_DELIVERY(F)                      \
  F(ID, "id", NullableText, always)                           \
  F(AccountPhone, "account_phone", Text, always)              \
  F(ChatID, "chat_id", NullableText, always)                  \
  F(RecipientPhone, "recipient_phone", NullableText, always)  \
  F(Timestamp, "timestamp", NullableText, always)             \
  F(AgentID, "agent_id", NullableText, omitEmpty)             \
  F(AgentStatus, "agent_status", NullableText, omitEmpty)
PARLORA_RECORD(SendMessageDelivery, PARLORA_SEND_MESSAGE_DELIVERY)

#define PARLORA_CHAT(F)                                            \
  F(ID, "id", Text, always)                                        \
  F(Name, "name", NullableText, always)                            \
  F(SavedName, "saved_name", NullableText, always)                 \
  F(Pushname, "pushname", NullableText, always)                    \
  F(ShortName, "short_name", NullableText, always)                 \
  F(Phone, "phone", NullableText, always)                          \
  F(IsGroup, "is_group", Boolean, always)                          \
  F(LastMessageTime, "last_message_time", NullableText, always)    \
  F(AccountID, "account_id", Text, always)
PARLORA_RECORD(Chat, PARLORA_CHAT)

#define PARLORA_CHAT_MESSAGE(F)                           \
  F(ID, "id", Text, always)                               \
  F(Body, "body", NullableText, always)                   \
  F(Timestamp, "timestamp", NullableText, always)         \
  F(FromMe, "from_me", Boolean, always)                   \
  F(MessageType, "message_type", NullableText, always)
PARLORA_RECORD(ChatMessage, PARLORA_CHAT_MESSAGE)

// The result of ListChatMessages, put together from `data` and `meta`.
#define PARLORA_CHAT_MESSAGES(F)                          \
  F(Chat, "chat", client::Chat, always)                   \
  F(Messages, "messages", ListOf<ChatMessage>, always)    \
  F(PageSize, "pagesize", Integer, omitEmpty)
PARLORA_RECORD(ChatMessages, PARLORA_CHAT_MESSAGES)

// The `meta` member of ListChatMessages; only ever read.
#define PARLORA_CHAT_MESSAGES_META(F)                     \
  F(PageSize, "pagesize", Integer, always)                \
  F(Chat, "chat", client::Chat, always)
PARLORA_RECORD(chatMessagesMeta, PARLORA_CHAT_MESSAGES_META)

#define PARLORA_SCHEDULE(F)                                       \
  F(ID, "id", Text, always)                                       \
  F(Status, "status", NullableText, always)                       \
  F(Content, "content", NullableText, always)                     \
  F(Timezone, "timezone", NullableText, always)                   \
  F(ScheduleType, "schedule_type", NullableText, always)          \
  F(SendAt, "send_at", NullableText, always)                      \
  F(SendAts, "send_ats", ListOf<Text>, always)                    \
  F(StartsAt, "starts_at", NullableText, always)                  \
  F(EndsAt, "ends_at", NullableText, always)                      \
  F(RRule, "rrule", NullableText, always)                         \
  F(Frequency, "frequency", NullableText, always)                 \
  F(Interval, "interval", NullableInteger, always)                \
  F(ByDay, "by_day", ListOf<Text>, always)                        \
  F(ByMonthDay, "by_month_day", ListOf<FreeValue>, always)        \
  F(Count, "count", NullableInteger, always)                      \
  F(Company, "company", NullableText, always)                     \
  F(Chats, "chats", ListOf<ScheduleChat>, always)                 \
  F(ChatBundles, "chat_bundles", ListOf<ScheduleBundle>, always)  \
  F(DateCreated, "date_created", NullableText, always)            \
  F(DateUpdated, "date_updated", NullableText, always)
PARLORA_RECORD(Schedule, PARLORA_SCHEDULE)

#define PARLORA_SCHEDULED_MESSAGE(F)                               \
  F(ID, "id", Text, always)                                        \
  F(Status, "status", NullableText, always)                        \
  F(Body, "body", NullableText, always)                            \
  F(Recipient, "recipient", NullableText, always)                  \
  F(DateScheduled, "date_scheduled", NullableText, always)         \
  F(DateSent, "date_sent", NullableText, always)                   \
  F(Account, "account", NullableText, always)                      \
  F(Company, "company", NullableText, always)                      \
  F(SchedulingConfig, "scheduling_config", NullableText, always)   \
  F(DateCreated, "date_created", NullableText, always)
PARLORA_RECORD(ScheduledMessage, PARLORA_SCHEDULED_MESSAGE)

#define PARLORA_SEND_MESSAGE_RESULT(F)                                           \
  F(Mode, "mode", Text, always)                                                  \
  F(Deliveries, "deliveries", ListOf<SendMessageDelivery>, omitEmpty)            \
  F(ScheduledMessages, "scheduled_messages", ListOf<ScheduledMessage>, omitEmpty) \
  F(Schedule, "schedule", Nullable<client::Schedule>, omitEmpty)
PARLORA_RECORD(SendMessageResult, PARLORA_SEND_MESSAGE_RESULT)

#define PARLORA_SCHEDULE_DELETE_RESULT(F)  \
  F(ID, "id", Text, always)                \
  F(Deleted, "deleted", Boolean, always)
PARLORA_RECORD(ScheduleDeleteResult, PARLORA_SCHEDULE_DELETE_RESULT)

#define PARLORA_SETTINGS(F)                                                                   \
  F(ID, "id", Text, always)                                                                   \
  F(ActivateAgentOnNewConversation, "activate_agent_on_new_conversation", Boolean, always)    \
  F(ActivateAgentOnNewMessage, "activate_agent_on_new_message", Boolean, always)              \
  F(ActivateMode, "activate_mode", Text, always)                                              \
  F(KeepChatsUnread, "keep_chats_unread", Boolean, always)                                    \
  F(ComplexUIEnabled, "complex_ui_enabled", Boolean, always)                                  \
  F(StartCommand, "start_command", NullableText, always)                                      \
  F(DraftCommand, "draft_command", NullableText, always)                                      \
  F(PauseCommand, "pause_command", NullableText, always)                                      \
  F(StopCommand, "stop_command", NullableText, always)                                        \
  F(RefreshCommand, "refresh_command", NullableText, always)
PARLORA_RECORD(Settings, PARLORA_SETTINGS)

// One company, although the key is plural.
#define PARLORA_PROFILE_COMPANY(F)                \
  F(Name, "name", NullableText, always)           \
  F(Email, "email", NullableText, always)         \
  F(Phone, "phone", NullableText, always)         \
  F(Website, "website", NullableText, always)     \
  F(Country, "country", NullableText, always)
PARLORA_RECORD(ProfileCompany, PARLORA_PROFILE_COMPANY)

#define PARLORA_PROFILE(F)                                         \
  F(FirstName, "first_name", NullableText, always)                 \
  F(LastName, "last_name", NullableText, always)                   \
  F(Email, "email", NullableText, always)                          \
  F(Companies, "companies", Nullable<ProfileCompany>, always)
PARLORA_RECORD(Profile, PARLORA_PROFILE)

#define PARLORA_AGENT_FUNCTION(F)                                        \
  F(ID, "id", Text, always)                                              \
  F(Name, "name", NullableText, always)                                  \
  F(Title, "title", NullableText, always)                                \
  F(Description, "description", NullableText, always)                    \
  F(SchemaDefinition, "schema_definition", FreeValue, always)            \
  F(Handler, "handler", NullableText, always)                            \
  F(HandoverToHuman, "handover_to_human", NullableBoolean, always)       \
  F(NotifyCompanyEmail, "notify_company_email", NullableBoolean, always) \
  F(URL, "url", NullableText, always)                                    \
  F(HTTPMethod, "http_method", NullableText, always)                     \
  F(Code, "code", NullableText, always)                                  \
  F(Status, "status", NullableText, always)                              \
  F(Companies, "companies", NullableText, omitEmpty)                     \
  F(Sort, "sort", FreeValue, always)                                     \
  F(DateCreated, "date_created", NullableText, always)                   \
  F(DateUpdated, "date_updated", NullableText, always)                   \
  F(CompanyAgents, "company_agents", ListOf<AgentRef>, always)
PARLORA_RECORD(AgentFunction, PARLORA_AGENT_FUNCTION)

#define PARLORA_AGENT(F)                                                  \
  F(ID, "id", Text, always)                                               \
  F(Name, "name", Text, always)                                           \
  F(Description, "description", NullableText, always)                     \
  F(SystemInstructions, "system_instructions", NullableText, always)      \
  F(Status, "status", NullableText, always)                               \
  F(Enabled, "enabled", NullableBoolean, always)                          \
  F(IsDefault, "is_default", NullableBoolean, always)                     \
  F(WebSearchEnabled, "web_search_enabled", NullableBoolean, always)      \
  F(Companies, "companies", NullableText, omitEmpty)                      \
  F(DateCreated, "date_created", NullableText, always)                    \
  F(DateUpdated, "date_updated", NullableText, always)                    \
  F(Functions, "company_agent_functions", ListOf<AgentFunction>, always)
PARLORA_RECORD(Agent, PARLORA_AGENT)

#define PARLORA_COLLECTION(F)                                   \
  F(ID, "id", Text, always)                                     \
  F(Name, "name", NullableText, always)                         \
  F(Description, "description", NullableText, always)           \
  F(Schema, "schema", JSONObject, always)                       \
  F(SortableFields, "sortable_fields", ListOf<Text>, always)    \
  F(Status, "status", NullableText, always)                     \
  F(DateCreated, "date_created", NullableText, always)          \
  F(DateUpdated, "date_updated", NullableText, always)
PARLORA_RECORD(Collection, PARLORA_COLLECTION)

// One record of a collection: a JSON object with whatever members it has.
using DataRecord = json::Value;

// The body of CreateCollection.
#define PARLORA_CREATE_COLLECTION_INPUT(F)                \
  F(Name, "name", Text, always)                           \
  F(Description, "description", Text, omitEmpty)         \
  F(Schema, "schema", JSONObject, omitEmpty)              \
  F(Status, "status", Text, omitEmpty)
PARLORA_RECORD(CreateCollectionInput, PARLORA_CREATE_COLLECTION_INPUT)

// The body of CreateRecord.
#define PARLORA_CREATE_RECORD_INPUT(F)                    \
  F(Collection, "collection", Text, always)               \
  F(Name, "name", Text, always)                           \
  F(Title, "title", Text, omitEmpty)                      \
  F(Description, "description", Text, omitEmpty)         \
  F(Data, "data", JSONObject, omitEmpty)                  \
  F(Status, "status", Text, omitEmpty)
PARLORA_RECORD(CreateRecordInput, PARLORA_CREATE_RECORD_INPUT)

// ---- Generic reading and writing ----

// The record's type name, as in error texts.
template <class R>
  requires isRecord<R>
inline constexpr std::string_view recordName = RecordFields<R>::name;

// Reads `v` into `out` (a record, a list of records, a DataRecord, ...).
// On failure `out` may be partly filled and the error describes the value.
template <class T>
Status decode(const json::Value& v, T& out) {
  detail::DecodeError err;
  bool ok = false;
  if constexpr (std::is_same_v<T, DataRecord>) {
    ok = detail::readDataRecord(v, out, err);
  } else if constexpr (std::is_same_v<T, std::vector<DataRecord>>) {
    ok = detail::readDataRecords(v, out, err);
  } else {
    ok = Codec<T>::read(v, out, err);
  }
  if (ok) return {};
  return fail(err.text());
}

// Writes `v` as one JSON value.
template <class T>
void write(json::Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

// `v` as JSON text; fails only for a free number that JSON cannot hold.
template <class T>
Result<std::string> encode(const T& v, json::Writer::Style style = json::Writer::Style::compact) {
  std::string out;
  json::Writer w(out, style);
  write(w, v);
  if (!w.ok()) return fail(std::string(json::kUnsupportedNumber));
  return out;
}

// A Decoder filling `dest`, which must outlive it.
template <class T>
Decoder decoderFor(T& dest) {
  return [&dest](const json::Value& raw) { return decode(raw, dest); };
}

// A BodyWriter writing `v` compact; `v` must outlive it.
template <class T>
BodyWriter bodyFor(const T& v) {
  return [&v](std::string& out) -> Status {
    // A large body (attachments) is written once into a buffer of its size.
    out.clear();
    if constexpr (std::is_same_v<T, json::Value>) out.reserve(json::compactSizeHint(v));
    json::Writer w(out, json::Writer::Style::compact);
    write(w, v);
    if (!w.ok()) return fail(std::string(json::kUnsupportedNumber));
    return {};
  };
}

// Reading and writing of each record, of DataRecord and of lists of either
// are compiled once, in records.cpp; the files that use them only call them.
// A record missing from this list still works, compiled where it is used.
#define PARLORA_CODEC_TYPES(X) \
  X(ChatSummary) \
  X(AgentRef) \
  X(ScheduleChat) \
  X(ScheduleBundle) \
  X(Account) \
  X(Message) \
  X(SendMessageDelivery) \
  X(Chat) \
  X(ChatMessage) \
  X(ChatMessages) \
  X(chatMessagesMeta) \
  X(Schedule) \
  X(ScheduledMessage) \
  X(SendMessageResult) \
  X(ScheduleDeleteResult) \
  X(Settings) \
  X(ProfileCompany) \
  X(Profile) \
  X(AgentFunction) \
  X(Agent) \
  X(Collection) \
  X(CreateCollectionInput) \
  X(CreateRecordInput) \
  X(DataRecord)
// `prefix` is `extern` for the declarations here, empty for the definitions.
#define PARLORA_CODEC_INSTANCES(prefix, R)                              \
  prefix template Status decode(const json::Value&, R&);                \
  prefix template Status decode(const json::Value&, std::vector<R>&);   \
  prefix template void write(json::Writer&, const R&);                  \
  prefix template void write(json::Writer&, const std::vector<R>&);
#define PARLORA_EXTERN_CODEC_(R) PARLORA_CODEC_INSTANCES(extern, R)
PARLORA_CODEC_TYPES(PARLORA_EXTERN_CODEC_)
#undef PARLORA_EXTERN_CODEC_

// The JSON type of R's field whose JSON key is `key`, as a manual names it
// ("string or null", "array of strings or null", "object", ...); empty when
// R has no field with that key.
template <class R>
  requires isRecord<R>
std::string fieldJSONType(std::string_view key) {
  std::string type;
  std::apply(
      [&](const auto&... f) {
        ((f.key == key ? (void)(type = Codec<typename std::remove_cvref_t<decltype(f)>::Type>::jsonType()) : void()),
         ...);
      },
      detail::fieldsOf<R>);
  return type;
}

// Calls f(fieldName, jsonKey, value) for every field of `r` in table order.
template <class R, class F>
  requires isRecord<R>
void forEachField(const R& r, F&& f) {
  std::apply([&](const auto&... d) { (f(d.name, d.key, r.*d.member), ...); }, detail::fieldsOf<R>);
}

}  // namespace parlora::client
