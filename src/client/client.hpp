// The REST API client: one Client per invocation, one enveloped exchange per
// operation (doJSONMeta), refusals as APIError.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/http.hpp"
#include "client/records.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace parlora::client {

// How much of a text the service sent an error message shows: longer ones
// keep their beginning and end (text::elide). A refusal's fields and body
// stay whole in the APIError; the front end cuts them when it prints.
inline constexpr size_t kMaxEchoed = 600;

// Query parameters: name -> values. Encoded in ascending byte order of names.
using Query = std::map<std::string, std::vector<std::string>>;

// Writes a request body as compact JSON text into `out`.
using BodyWriter = std::function<Status(std::string& out)>;
// Decodes the `data` (or `meta`) member of the envelope into a destination.
using Decoder = std::function<Status(const json::Value& raw)>;

// Takes the elements of an array `data` one at a time, so that a long list
// is never held whole. The response is read twice. First each element is
// checked as it is read: one whose first character is in `passes` passes
// unseen, any other goes to `check`; the first one refused fails the
// exchange as a fault of decoding `data` (after the faults that come later
// in the text). Then, only once the exchange has succeeded, `begin` runs
// with the size of the response text and `element` gets each element of the
// `data` that counts, in order; its failure ends the exchange with that
// error. Elements are views that live during the call. `whole` decodes a
// `data` that is not an array.
struct ElementSink {
  std::string_view passes;
  std::function<Status(json::Ref element)> check;
  std::function<void(size_t responseBytes)> begin;
  std::function<Status(json::Ref element)> element;
  Decoder whole;
};

// "name=value&..." with names sorted and components form-encoded.
std::string encodeQuery(const Query& query);
// {"pagesize": [n]} when n > 0, else an empty set.
Query pagesizeQuery(int64_t pagesize);
// Builds the APIError for a refused response (status outside 200..299).
APIError parseAPIError(int64_t status, std::string_view body);

// Which agents ListAgents asks for: the archived ones, or the others.
enum class Archived { no, yes };

class Client {
 public:
  std::string BaseURL;  // without trailing '/'
  std::string Token;
  std::unique_ptr<HttpClient> HTTPClient;

  // What one exchange sends and where the parts of its answer go. An empty
  // query sends none (a query written in `path` then stays as it is), an
  // empty `body` sends no body at all, and an empty decoder leaves its member
  // unread.
  struct Call {
    std::string_view method = "GET";
    std::string_view path = {};
    Query query = {};
    BodyWriter body = {};
    Decoder data = {};
    Decoder meta = {};
  };

  // The one exchange: request, status check, envelope, decoding of data and
  // meta.
  Status doJSONMeta(const Call& call);
  // doJSONMeta without meta; getJSON and getJSONMeta: GET without a body.
  Status doJSON(std::string_view method, std::string_view path, Query query, BodyWriter body, Decoder result);
  Status getJSON(std::string_view path, Query query, Decoder result);
  Status getJSONMeta(std::string_view path, Query query, Decoder result, Decoder meta);
  // A GET whose `data` elements go to `sink` as they are read; the same
  // outcome as getJSON with a decoder of the whole list.
  Status getJSONEach(std::string_view path, Query query, const ElementSink& sink);

  // --- Endpoint operations (defined in operations.cpp) ---
  // One request each; identifiers are escaped as one path segment, page sizes
  // <= 0 send no `pagesize`, empty filters are not sent. A null body is sent
  // as the JSON text null.
  Result<std::vector<Account>> ListAccounts();
  Result<Account> UpdateAccount(std::string_view id, const json::Value& body);
  Result<std::vector<Message>> ListAccountMessages(std::string_view id, int64_t pagesize);
  Result<std::vector<Message>> ListMessages(int64_t pagesize);
  Result<SendMessageResult> SendMessage(const json::Value& body);
  Result<std::vector<Chat>> ListChats(int64_t pagesize);
  // Always sends `q`, even when empty.
  Result<std::vector<Chat>> SearchChats(std::string_view q, int64_t pagesize);
  // `data` gives the messages, `meta` the chat and page size (empty without meta).
  Result<ChatMessages> ListChatMessages(std::string_view id, int64_t pagesize);
  Result<std::vector<Schedule>> ListSchedules(int64_t pagesize, std::string_view status);
  Result<std::vector<ScheduledMessage>> ListScheduledMessages(int64_t pagesize, std::string_view date);
  Result<Schedule> GetSchedule(std::string_view id);
  Result<Schedule> CreateSchedule(const json::Value& body);
  Result<Schedule> UpdateSchedule(std::string_view id, const json::Value& body);
  Result<ScheduleDeleteResult> DeleteSchedule(std::string_view id);
  Result<ScheduleDeleteResult> DeleteScheduledMessage(std::string_view id);
  Result<Settings> GetSettings();
  Result<Settings> UpdateSettings(const json::Value& body);
  Result<Profile> GetProfile();
  Result<Profile> UpdateProfile(const json::Value& body);
  // Sends `archived=true` only for Archived::yes; never a page size.
  Result<std::vector<Agent>> ListAgents(Archived archived, std::string_view status, std::string_view q);
  Result<std::vector<AgentFunction>> ListAgentFunctions(std::string_view status, std::string_view q);
  Result<std::vector<Collection>> ListCollections(int64_t pagesize);
  Result<Collection> GetCollection(std::string_view id);
  Result<std::vector<DataRecord>> ListCollectionRecords(std::string_view id, int64_t pagesize);
  // Empty description, schema and status are left out of the body.
  Result<Collection> CreateCollection(const CreateCollectionInput& input);
  Result<std::vector<DataRecord>> ListRecords(std::string_view collection, int64_t pagesize);
  // ListRecords and ListCollectionRecords handing each record to `each`, once
  // the exchange has succeeded, as a view (an object, members in document
  // order, or null); `begin` as in ElementSink.
  Status ForEachRecord(std::string_view collection, int64_t pagesize,
                       const std::function<void(size_t responseBytes)>& begin,
                       const std::function<Status(json::Ref record)>& each);
  Status ForEachCollectionRecord(std::string_view id, int64_t pagesize,
                                 const std::function<void(size_t responseBytes)>& begin,
                                 const std::function<Status(json::Ref record)>& each);
  Result<DataRecord> GetRecord(std::string_view id);
  // `collection` and `name` always go in the body, the rest only when not empty.
  Result<DataRecord> CreateRecord(const CreateRecordInput& input);
  // --- end of endpoint operations ---

 private:
  // The request of a call and its response, body read whole.
  Result<Response> exchange(const Call& call);
};

// Strips every trailing '/' of the base URL; the client times out after 30 s
// unless `options` says otherwise.
Client New(std::string baseURL, std::string token, Options options = {});

}  // namespace parlora::client
