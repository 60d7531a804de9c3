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
// Writing: fields in table order; a field marked OmitEmpty is left out when it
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
  F(ID, "id", Text, Always)                 \
  F(Name, "name", NullableText, Always)

PARLORA_RECORD(ChatSummary, PARLORA_ID_NAME)
PARLORA_RECORD(AgentRef, PARLORA_ID_NAME)
PARLORA_RECORD(ScheduleChat, PARLORA_ID_NAME)
PARLORA_RECORD(ScheduleBundle, PARLORA_ID_NAME)

#define PARLORA_ACCOUNT(F)                                           \
  F(ID, "id", Text, Always)                                          \
  F(PhoneNumber, "phone_number", NullableText, Always)               \
  F(Name, "name", NullableText, Always)                              \
  F(ConnectionStatus, "connection_status", NullableText, Always)     \
  F(IsActive, "is_active", Boolean, Always)                          \
  F(ScheduleEnabled, "schedule_enabled", NullableBoolean, Always)    \
  F(ScheduleDays, "schedule_days", ListOf<Text>, Always)             \
  F(ScheduleOnTime, "schedule_on_time", NullableText, Always)        \
  F(ScheduleOffTime, "schedule_off_time", NullableText, Always)      \
  F(ScheduleVariance, "schedule_variance", NullableInteger, Always)  \
  F(ScheduleTimezone, "schedule_timezone", NullableText, Always)
PARLORA_RECORD(Account, PARLORA_ACCOUNT)

#define PARLORA_MESSAGE(F)                                 \
  F(ID, "id", Text, Always)                                \
  F(Body, "body", NullableText, Always)                    \
  F(Timestamp, "timestamp", NullableText, Always)          \
  F(FromMe, "from_me", Boolean, Always)                    \
  F(MessageType, "message_type", NullableText, Always)     \
  F(ChatID, "chat_id", NullableText, OmitEmpty)            \
  F(Chat, "chat", Nullable<ChatSummary>, OmitEmpty)
PARLORA_RECORD(Message, PARLORA_MESSAGE)

#define PARLORA_SEND_MESSAGE_DELIVERY(F)                      \
  F(ID, "id", NullableText, Always)                           \
  F(AccountPhone, "account_phone", Text, Always)              \
  F(ChatID, "chat_id", NullableText, Always)                  \
  F(RecipientPhone, "recipient_phone", NullableText, Always)  \
  F(Timestamp, "timestamp", NullableText, Always)             \
  F(AgentID, "agent_id", NullableText, OmitEmpty)             \
  F(AgentStatus, "agent_status", NullableText, OmitEmpty)
PARLORA_RECORD(SendMessageDelivery, PARLORA_SEND_MESSAGE_DELIVERY)

#define PARLORA_CHAT(F)                                            \
  F(ID, "id", Text, Always)                                        \
  F(Name, "name", NullableText, Always)                            \
  F(SavedName, "saved_name", NullableText, Always)                 \
  F(Pushname, "pushname", NullableText, Always)                    \
  F(ShortName, "short_name", NullableText, Always)                 \
  F(Phone, "phone", NullableText, Always)                          \
  F(IsGroup, "is_group", Boolean, Always)                          \
  F(LastMessageTime, "last_message_time", NullableText, Always)    \
  F(AccountID, "account_id", Text, Always)
PARLORA_RECORD(Chat, PARLORA_CHAT)

#define PARLORA_CHAT_MESSAGE(F)                           \
  F(ID, "id", Text, Always)                               \
  F(Body, "body", NullableText, Always)                   \
  F(Timestamp, "timestamp", NullableText, Always)         \
  F(FromMe, "from_me", Boolean, Always)                   \
  F(MessageType, "message_type", NullableText, Always)
PARLORA_RECORD(ChatMessage, PARLORA_CHAT_MESSAGE)

// The result of ListChatMessages, put together from `data` and `meta`.
#define PARLORA_CHAT_MESSAGES(F)                          \
  F(Chat, "chat", client::Chat, Always)                   \
  F(Messages, "messages", ListOf<ChatMessage>, Always)    \
  F(PageSize, "pagesize", Integer, OmitEmpty)
PARLORA_RECORD(ChatMessages, PARLORA_CHAT_MESSAGES)

// The `meta` member of ListChatMessages; only ever read.
#define PARLORA_CHAT_MESSAGES_META(F)                     \
  F(PageSize, "pagesize", Integer, Always)                \
  F(Chat, "chat", client::Chat, Always)
PARLORA_RECORD(chatMessagesMeta, PARLORA_CHAT_MESSAGES_META)

#define PARLORA_SCHEDULE(F)                                       \
  F(ID, "id", Text, Always)                                       \
  F(Status, "status", NullableText, Always)                       \
  F(Content, "content", NullableText, Always)                     \
  F(Timezone, "timezone", NullableText, Always)                   \
  F(ScheduleType, "schedule_type", NullableText, Always)          \
  F(SendAt, "send_at", NullableText, Always)                      \
  F(SendAts, "send_ats", ListOf<Text>, Always)                    \
  F(StartsAt, "starts_at", NullableText, Always)                  \
  F(EndsAt, "ends_at", NullableText, Always)                      \
  F(RRule, "rrule", NullableText, Always)                         \
  F(Frequency, "frequency", NullableText, Always)                 \
  F(Interval, "interval", NullableInteger, Always)                \
  F(ByDay, "by_day", ListOf<Text>, Always)                        \
  F(ByMonthDay, "by_month_day", ListOf<FreeValue>, Always)        \
  F(Count, "count", NullableInteger, Always)                      \
  F(Company, "company", NullableText, Always)                     \
  F(Chats, "chats", ListOf<ScheduleChat>, Always)                 \
  F(ChatBundles, "chat_bundles", ListOf<ScheduleBundle>, Always)  \
  F(DateCreated, "date_created", NullableText, Always)            \
  F(DateUpdated, "date_updated", NullableText, Always)
PARLORA_RECORD(Schedule, PARLORA_SCHEDULE)

#define PARLORA_SCHEDULED_MESSAGE(F)                               \
  F(ID, "id", Text, Always)                                        \
  F(Status, "status", NullableText, Always)                        \
  F(Body, "body", NullableText, Always)                            \
  F(Recipient, "recipient", NullableText, Always)                  \
  F(DateScheduled, "date_scheduled", NullableText, Always)         \
  F(DateSent, "date_sent", NullableText, Always)                   \
  F(Account, "account", NullableText, Always)                      \
  F(Company, "company", NullableText, Always)                      \
  F(SchedulingConfig, "scheduling_config", NullableText, Always)   \
  F(DateCreated, "date_created", NullableText, Always)
PARLORA_RECORD(ScheduledMessage, PARLORA_SCHEDULED_MESSAGE)

#define PARLORA_SEND_MESSAGE_RESULT(F)                                           \
  F(Mode, "mode", Text, Always)                                                  \
  F(Deliveries, "deliveries", ListOf<SendMessageDelivery>, OmitEmpty)            \
  F(ScheduledMessages, "scheduled_messages", ListOf<ScheduledMessage>, OmitEmpty) \
  F(Schedule, "schedule", Nullable<client::Schedule>, OmitEmpty)
PARLORA_RECORD(SendMessageResult, PARLORA_SEND_MESSAGE_RESULT)

#define PARLORA_SCHEDULE_DELETE_RESULT(F)  \
  F(ID, "id", Text, Always)                \
  F(Deleted, "deleted", Boolean, Always)
PARLORA_RECORD(ScheduleDeleteResult, PARLORA_SCHEDULE_DELETE_RESULT)

#define PARLORA_SETTINGS(F)                                                                   \
  F(ID, "id", Text, Always)                                                                   \
  F(ActivateAgentOnNewConversation, "activate_agent_on_new_conversation", Boolean, Always)    \
  F(ActivateAgentOnNewMessage, "activate_agent_on_new_message", Boolean, Always)              \
  F(ActivateMode, "activate_mode", Text, Always)                                              \
  F(KeepChatsUnread, "keep_chats_unread", Boolean, Always)                                    \
  F(ComplexUIEnabled, "complex_ui_enabled", Boolean, Always)                                  \
  F(StartCommand, "start_command", NullableText, Always)                                      \
  F(DraftCommand, "draft_command", NullableText, Always)                                      \
  F(PauseCommand, "pause_command", NullableText, Always)                                      \
  F(StopCommand, "stop_command", NullableText, Always)                                        \
  F(RefreshCommand, "refresh_command", NullableText, Always)
PARLORA_RECORD(Settings, PARLORA_SETTINGS)

// One company, although the key is plural.
#define PARLORA_PROFILE_COMPANY(F)                \
  F(Name, "name", NullableText, Always)           \
  F(Email, "email", NullableText, Always)         \
  F(Phone, "phone", NullableText, Always)         \
  F(Website, "website", NullableText, Always)     \
  F(Country, "country", NullableText, Always)
PARLORA_RECORD(ProfileCompany, PARLORA_PROFILE_COMPANY)

#define PARLORA_PROFILE(F)                                         \
  F(FirstName, "first_name", NullableText, Always)                 \
  F(LastName, "last_name", NullableText, Always)                   \
  F(Email, "email", NullableText, Always)                          \
  F(Companies, "companies", Nullable<ProfileCompany>, Always)
PARLORA_RECORD(Profile, PARLORA_PROFILE)

#define PARLORA_AGENT_FUNCTION(F)                                        \
  F(ID, "id", Text, Always)                                              \
  F(Name, "name", NullableText, Always)                                  \
  F(Title, "title", NullableText, Always)                                \
  F(Description, "description", NullableText, Always)                    \
  F(SchemaDefinition, "schema_definition", FreeValue, Always)            \
  F(Handler, "handler", NullableText, Always)                            \
  F(HandoverToHuman, "handover_to_human", NullableBoolean, Always)       \
  F(NotifyCompanyEmail, "notify_company_email", NullableBoolean, Always) \
  F(URL, "url", NullableText, Always)                                    \
  F(HTTPMethod, "http_method", NullableText, Always)                     \
  F(Code, "code", NullableText, Always)                                  \
  F(Status, "status", NullableText, Always)                              \
  F(Companies, "companies", NullableText, OmitEmpty)                     \
  F(Sort, "sort", FreeValue, Always)                                     \
  F(DateCreated, "date_created", NullableText, Always)                   \
  F(DateUpdated, "date_updated", NullableText, Always)                   \
  F(CompanyAgents, "company_agents", ListOf<AgentRef>, Always)
PARLORA_RECORD(AgentFunction, PARLORA_AGENT_FUNCTION)

#define PARLORA_AGENT(F)                                                  \
  F(ID, "id", Text, Always)                                               \
  F(Name, "name", Text, Always)                                           \
  F(Description, "description", NullableText, Always)                     \
  F(SystemInstructions, "system_instructions", NullableText, Always)      \
  F(Status, "status", NullableText, Always)                               \
  F(Enabled, "enabled", NullableBoolean, Always)                          \
  F(IsDefault, "is_default", NullableBoolean, Always)                     \
  F(WebSearchEnabled, "web_search_enabled", NullableBoolean, Always)      \
  F(Companies, "companies", NullableText, OmitEmpty)                      \
  F(DateCreated, "date_created", NullableText, Always)                    \
  F(DateUpdated, "date_updated", NullableText, Always)                    \
  F(Functions, "company_agent_functions", ListOf<AgentFunction>, Always)
PARLORA_RECORD(Agent, PARLORA_AGENT)

#define PARLORA_COLLECTION(F)                                   \
  F(ID, "id", Text, Always)                                     \
  F(Name, "name", NullableText, Always)                         \
  F(Description, "description", NullableText, Always)           \
  F(Schema, "schema", JSONObject, Always)                       \
  F(SortableFields, "sortable_fields", ListOf<Text>, Always)    \
  F(Status, "status", NullableText, Always)                     \
  F(DateCreated, "date_created", NullableText, Always)          \
  F(DateUpdated, "date_updated", NullableText, Always)
PARLORA_RECORD(Collection, PARLORA_COLLECTION)

// One record of a collection: a JSON object with whatever members it has.
using DataRecord = json::Value;

// The body of CreateCollection.
#define PARLORA_CREATE_COLLECTION_INPUT(F)                \
  F(Name, "name", Text, Always)                           \
  F(Description, "description", Text, OmitEmpty)         \
  F(Schema, "schema", JSONObject, OmitEmpty)              \
  F(Status, "status", Text, OmitEmpty)
PARLORA_RECORD(CreateCollectionInput, PARLORA_CREATE_COLLECTION_INPUT)

// The body of CreateRecord.
#define PARLORA_CREATE_RECORD_INPUT(F)                    \
  F(Collection, "collection", Text, Always)               \
  F(Name, "name", Text, Always)                           \
  F(Title, "title", Text, OmitEmpty)                      \
  F(Description, "description", Text, OmitEmpty)         \
  F(Data, "data", JSONObject, OmitEmpty)                  \
  F(Status, "status", Text, OmitEmpty)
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
Result<std::string> encode(const T& v, json::Writer::Style style = json::Writer::Style::Compact) {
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
    json::Writer w(out, json::Writer::Style::Compact);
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
