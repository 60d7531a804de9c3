// The endpoint operations of Client: each builds its path, query and body,
// makes one enveloped call and hands back the decoded result.
#include <functional>
#include <string>

#include "client/client.hpp"
#include "support/encoding.hpp"

namespace parlora::client {

namespace {

// `prefix` followed by the escaped identifier and `suffix`.
std::string pathWith(std::string_view prefix, std::string_view id, std::string_view suffix = "") {
  std::string path(prefix);
  // Only the identifier is escaped; prefix and suffix go in as written, so they must already be
  // valid path text. Prefix "/rest-api/chats/", id "a1" and suffix "/messages" give
  // "/rest-api/chats/a1/messages". An empty id is not refused here and leaves the path ending in
  // the bare prefix plus suffix.
  path += encoding::pathEscape(id);
  path += suffix;
  return path;
}

// Adds `name`=`value` when the value is not empty.
void addFilter(Query& q, const char* name, std::string_view value) {
  // An empty value leaves the key out altogether instead of sending it with nothing after the "=";
  // a value that is present replaces whatever the query held under that name.
  if (!value.empty()) q[name] = {std::string(value)};
}

// GET into a new T.
template <class T>
Result<T> get(Client& c, std::string_view path, Query query = {}) {
  // The decoder is built over `out`, so `out` must exist before the call and stay in place until
  // it returns. On failure PARLORA_TRY leaves with the error and the half-filled value is dropped.
  T out{};
  PARLORA_TRY(c.getJSON(path, std::move(query), decoderFor(out)));
  return out;
}

// `method` with an optional body into a new T.
template <class T, class B>
Result<T> send(Client& c, std::string_view method, std::string_view path, const B* body) {
  T out{};
  // A null `body` becomes a default-constructed BodyWriter, which is how a request without a body
  // is told apart from one whose body is an empty JSON value. The `{}` is the empty query:
  // operations that go through here carry no query parameters.
  PARLORA_TRY(c.doJSON(method, path, {}, body ? bodyFor(*body) : BodyWriter(), decoderFor(out)));
  return out;
}

template <class T>
Result<T> remove(Client& c, std::string_view path) {
  // B cannot be deduced from nullptr, so json::Value is named just to complete the template
  // arguments; no such value is created.
  return send<T, json::Value>(c, "DELETE", path, nullptr);
}

// A sink for a DataRecord list: each element must be an object or null,
// and goes to `each` as it stands.
ElementSink dataRecordSink(const std::function<void(size_t)>& begin,
                           const std::function<Status(json::Ref)>& each) {
  ElementSink sink;
  sink.passes = "{n";
  // Objects and null pass on a type test alone. Any other element, say the number 5, is converted
  // to a Value and run through isDataRecord merely to fill `err`, whose text becomes the error.
  sink.check = [](json::Ref element) -> Status {
    if (element.isObject() || element.isNull()) return {};
    detail::DecodeError err;
    detail::isDataRecord(json::toValue(element), err);
    return fail(err.text());
  };
  sink.begin = begin;
  sink.element = each;
  // `data` present but no array: only the fault of reading it as a list.
  sink.whole = [](const json::Value& raw) -> Status {
    // The decoded list is thrown away; the status of the decode is all that is wanted from it.
    std::vector<DataRecord> list;
    return decode(raw, list);
  };
  return sink;
}

// The records a ForEach operation hands over, kept in a list as DataRecords.
template <class ForEach>
Result<std::vector<DataRecord>> collect(ForEach&& forEach) {
  std::vector<DataRecord> out;
  // Emptying the list on each begin means that a response started over after some elements had
  // arrived does not leave those elements in the result twice.
  const std::function<void(size_t)> begin = [&out](size_t) { out.clear(); };
  const std::function<Status(json::Ref)> keep = [&out](json::Ref r) -> Status {
    // The list has to hold values of its own, so the Ref is turned into one first. emplace_back
    // returns a reference to the stored element, and normalize then works on it in place. Callers
    // that use the ForEach operations directly get the element without this step.
    json::normalize(out.emplace_back(json::toValue(r)));
    return {};
  };
  // Both callbacks refer to the local `out`, so `forEach` must be done with them when it returns.
  // If it fails, the records gathered so far are discarded with `out` and the caller sees just the
  // error.
  PARLORA_TRY(forEach(begin, keep));
  return out;
}

}  // namespace

Result<std::vector<Account>> Client::ListAccounts() {
  return get<std::vector<Account>>(*this, "/rest-api/accounts");
}

Result<Account> Client::UpdateAccount(std::string_view id, const json::Value& body) {
  // The body goes out as the caller built it; no field is checked or added on this side. The same
  // holds for the other operations that take a json::Value.
  return send<Account>(*this, "PATCH", pathWith("/rest-api/accounts/", id), &body);
}

Result<std::vector<Message>> Client::ListAccountMessages(std::string_view id, int64_t pagesize) {
  return get<std::vector<Message>>(*this, pathWith("/rest-api/accounts/", id, "/messages"),
                                   pagesizeQuery(pagesize));
}

Result<std::vector<Message>> Client::ListMessages(int64_t pagesize) {
  return get<std::vector<Message>>(*this, "/rest-api/messages", pagesizeQuery(pagesize));
}

Result<SendMessageResult> Client::SendMessage(const json::Value& body) {
  return send<SendMessageResult>(*this, "POST", "/rest-api/messages", &body);
}

Result<std::vector<Chat>> Client::ListChats(int64_t pagesize) {
  return get<std::vector<Chat>>(*this, "/rest-api/chats", pagesizeQuery(pagesize));
}

Result<std::vector<Chat>> Client::SearchChats(std::string_view q, int64_t pagesize) {
  Query query = pagesizeQuery(pagesize);
  // Set directly and not through addFilter, so an empty search text is still sent as `q`, whereas
  // the optional filters of other operations vanish when empty.
  query["q"] = {std::string(q)};
  return get<std::vector<Chat>>(*this, "/rest-api/chats/search", std::move(query));
}

Result<ChatMessages> Client::ListChatMessages(std::string_view id, int64_t pagesize) {
  // One response fills two targets: the message list and the metadata that comes with it. Both
  // must outlive the call below, since each has a decoder built over it.
  std::vector<ChatMessage> messages;
  chatMessagesMeta meta;
  const std::string path = pathWith("/rest-api/chats/", id, "/messages");
  PARLORA_TRY(getJSONMeta(path, pagesizeQuery(pagesize), decoderFor(messages), decoderFor(meta)));
  // The chat and page size come from the response's metadata, so PageSize is what the server
  // reported and may differ from the `pagesize` argument. The moves are fine because both locals
  // end here.
  return ChatMessages{.Chat = std::move(meta.Chat), .Messages = std::move(messages), .PageSize = meta.PageSize};
}

Result<std::vector<Schedule>> Client::ListSchedules(int64_t pagesize, std::string_view status) {
  Query query = pagesizeQuery(pagesize);
  // An empty `status` means no filter, so schedules of whatever status the server lists by default
  // come back.
  addFilter(query, "status", status);
  return get<std::vector<Schedule>>(*this, "/rest-api/schedules", std::move(query));
}

Result<std::vector<ScheduledMessage>> Client::ListScheduledMessages(int64_t pagesize, std::string_view date) {
  Query query = pagesizeQuery(pagesize);
  addFilter(query, "date", date);
  return get<std::vector<ScheduledMessage>>(*this, "/rest-api/scheduled-messages", std::move(query));
}

Result<Schedule> Client::GetSchedule(std::string_view id) {
  return get<Schedule>(*this, pathWith("/rest-api/schedules/", id));
}

Result<Schedule> Client::CreateSchedule(const json::Value& body) {
  return send<Schedule>(*this, "POST", "/rest-api/schedules", &body);
}

Result<Schedule> Client::UpdateSchedule(std::string_view id, const json::Value& body) {
  return send<Schedule>(*this, "PATCH", pathWith("/rest-api/schedules/", id), &body);
}

Result<ScheduleDeleteResult> Client::DeleteSchedule(std::string_view id) {
  return remove<ScheduleDeleteResult>(*this, pathWith("/rest-api/schedules/", id));
}

Result<ScheduleDeleteResult> Client::DeleteScheduledMessage(std::string_view id) {
  // Differs from DeleteSchedule in the path alone; both decode the same result type, so mixing up
  // the two kinds of id is not caught by the compiler.
  return remove<ScheduleDeleteResult>(*this, pathWith("/rest-api/scheduled-messages/", id));
}

Result<Settings> Client::GetSettings() {
  return get<Settings>(*this, "/rest-api/settings");
}

Result<Settings> Client::UpdateSettings(const json::Value& body) {
  return send<Settings>(*this, "PATCH", "/rest-api/settings", &body);
}

Result<Profile> Client::GetProfile() {
  return get<Profile>(*this, "/rest-api/profile");
}

Result<Profile> Client::UpdateProfile(const json::Value& body) {
  return send<Profile>(*this, "PATCH", "/rest-api/profile", &body);
}

Result<std::vector<Agent>> Client::ListAgents(Archived archived, std::string_view status, std::string_view q) {
  Query query;
  // The parameter is sent for Archived::yes alone; otherwise it is left out, not sent as "false",
  // and the server's default applies.
  if (archived == Archived::yes) query["archived"] = {"true"};
  addFilter(query, "status", status);
  addFilter(query, "q", q);
  return get<std::vector<Agent>>(*this, "/rest-api/agents", std::move(query));
}

Result<std::vector<AgentFunction>> Client::ListAgentFunctions(std::string_view status, std::string_view q) {
  Query query;
  addFilter(query, "status", status);
  addFilter(query, "q", q);
  return get<std::vector<AgentFunction>>(*this, "/rest-api/agent-functions", std::move(query));
}

Result<std::vector<Collection>> Client::ListCollections(int64_t pagesize) {
  return get<std::vector<Collection>>(*this, "/rest-api/collections", pagesizeQuery(pagesize));
}

Result<Collection> Client::GetCollection(std::string_view id) {
  return get<Collection>(*this, pathWith("/rest-api/collections/", id));
}

Result<std::vector<DataRecord>> Client::ListCollectionRecords(std::string_view id, int64_t pagesize) {
  // The lambda captures by reference, which holds because collect runs it before returning.
  // collect supplies `restart` and `each`, so this list and ForEachCollectionRecord share one
  // request and one set of element checks.
  return collect([&](const auto& restart, const auto& each) {
    return ForEachCollectionRecord(id, pagesize, restart, each);
  });
}

Status Client::ForEachCollectionRecord(std::string_view id, int64_t pagesize,
                                       const std::function<void(size_t responseBytes)>& begin,
                                       const std::function<Status(json::Ref record)>& each) {
  // Records are handed to `each` one by one instead of being gathered into a list here, so a
  // caller can work through a long answer without keeping it all as DataRecords.
  return getJSONEach(pathWith("/rest-api/collections/", id, "/records"), pagesizeQuery(pagesize),
                     dataRecordSink(begin, each));
}

Result<Collection> Client::CreateCollection(const CreateCollectionInput& input) {
  // Here the body is a typed input and not a json::Value; B is deduced from the pointer, and
  // bodyFor must have a form for that type.
  return send<Collection>(*this, "POST", "/rest-api/collections", &input);
}

Result<std::vector<DataRecord>> Client::ListRecords(std::string_view collection, int64_t pagesize) {
  return collect([&](const auto& restart, const auto& each) {
    return ForEachRecord(collection, pagesize, restart, each);
  });
}

Status Client::ForEachRecord(std::string_view collection, int64_t pagesize,
                             const std::function<void(size_t responseBytes)>& begin,
                             const std::function<Status(json::Ref record)>& each) {
  Query query = pagesizeQuery(pagesize);
  // The collection is a query filter here, not part of the path as in ForEachCollectionRecord, so
  // an empty one is allowed and asks for records without that restriction.
  addFilter(query, "collection", collection);
  return getJSONEach("/rest-api/records", std::move(query), dataRecordSink(begin, each));
}

Result<DataRecord> Client::GetRecord(std::string_view id) {
  return get<DataRecord>(*this, pathWith("/rest-api/records/", id));
}

Result<DataRecord> Client::CreateRecord(const CreateRecordInput& input) {
  return send<DataRecord>(*this, "POST", "/rest-api/records", &input);
}

}  // namespace parlora::client
