// What every endpoint handler of the sandbox works with: the request as the
// router hands it over, the answer or refusal it gives back, the route table,
// and the checks of query parameters and body members that endpoints share.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dates.hpp"
#include "support/json.hpp"

namespace parlora::sandbox {

// One request after routing.
struct Request {
  std::string method;                                        // "GET", "POST", ...
  std::vector<std::string> segments;                         // decoded path segments after "/rest-api/"
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in request order
  std::string authorization;                                 // the Authorization header, "" when absent
  std::string body;                                          // the raw request body

  // The last value of query parameter `name`, or nullptr.
  const std::string* param(std::string_view name) const;
};

// A refusal: HTTP status, the service's error code and message.
struct Failure {
  int status = 400;
  std::string code;
  std::string message;
};

template <class T>
using Checked = Expected<T, Failure>;

Unexpected<Failure> invalid(std::string message);   // 400 validation_error
Unexpected<Failure> notFound(std::string message);  // 404 not_found
Unexpected<Failure> conflict(std::string message);  // 409 conflict

// A successful answer: `data` and, unless null, `meta` go into the envelope.
struct Reply {
  json::Value data;
  json::Value meta;
  int status = 200;
};
using Outcome = Checked<Reply>;

// Everything a handler may use. `state` is a private copy for writing routes
// (kept only when the handler succeeds) and the live state for reading ones.
struct Call {
  const Request& request;
  json::Value& state;
  const json::Value& body;  // the parsed body object of POST and PATCH; null otherwise
  Seconds now;
  std::function<std::string()> newId;  // a fresh random UUID
};

using Handler = Outcome (*)(Call&);

// One endpoint: method, path pattern (":x" matches any one segment), whether
// it changes the state, and its handler.
struct Route {
  std::string_view method;
  std::vector<std::string_view> pattern;
  bool writes;
  Handler handler;
};

// The route tables of the endpoint groups, in one list.
std::vector<Route> allRoutes();
std::vector<Route> catalogueRoutes();    // accounts, messages (reads), chats
std::vector<Route> companyRoutes();      // settings, profile, account updates
std::vector<Route> scheduleRoutes();     // schedules, scheduled messages
std::vector<Route> sendMessageRoutes();  // POST /messages
std::vector<Route> agentRoutes();        // agents, agent functions
std::vector<Route> dataRoutes();         // collections, records

// ---- Shared checks ----

inline constexpr int kMaxPageSize = 100;

// `pagesize`: 1 to 100, 100 when absent.
Checked<int> pageSize(const Request& r);
// `list` ordered by the ISO-8601 UTC text of member `key`, newest first; of
// elements with the same time the later added comes first.
json::Array newestFirst(json::Array list, std::string_view key);
// The first `n` elements of `list`.
json::Array firstN(json::Array list, int n);
// Meta of a paged list: {"count": <returned>, "pagesize": n}.
json::Value pageMeta(int pagesize, size_t count);

// Refuses members of `body` whose names are not in `allowed`.
Checked<void> onlyMembers(const json::Value& body, std::span<const std::string_view> allowed);

// Member `key` of `body` when it is a string; nullopt when absent or null.
Checked<std::optional<std::string>> optText(const json::Value& body, std::string_view key);
// The same, refusing absent, null and blank values.
Checked<std::string> requiredText(const json::Value& body, std::string_view key);
Checked<std::optional<bool>> optBool(const json::Value& body, std::string_view key);
// An integer within [lo, hi].
Checked<std::optional<int64_t>> optInteger(const json::Value& body, std::string_view key, int64_t lo, int64_t hi);
// An array of strings.
Checked<std::optional<std::vector<std::string>>> optTextList(const json::Value& body, std::string_view key);

// Whether `s` is padded standard base64 (RFC 4648) with no white space.
bool isBase64(std::string_view s);
// Case-insensitive substring test after Unicode lower-casing.
bool containsFold(std::string_view haystack, std::string_view needle);
// Number of code points of `s`.
size_t codePointCount(std::string_view s);

// A JSON array of strings.
json::Value textArray(const std::vector<std::string>& items);

}  // namespace parlora::sandbox
