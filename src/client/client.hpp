// The REST API client: one Client per invocation, one enveloped exchange per
// operation (doJSONMeta), refusals as APIError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/http.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace parlora::client {

// Query parameters: name -> values. Encoded in ascending byte order of names.
using Query = std::map<std::string, std::vector<std::string>>;

// Writes a request body as compact JSON text into `out`.
using BodyWriter = std::function<Status(std::string& out)>;
// Decodes the `data` (or `meta`) member of the envelope into a destination.
using Decoder = std::function<Status(const json::Value& raw)>;

// "name=value&..." with names sorted and components form-encoded.
std::string encodeQuery(const Query& query);
// {"pagesize": [n]} when n > 0, else an empty set.
Query pagesizeQuery(int64_t pagesize);
// Builds the APIError for a refused response (status outside 200..299).
APIError parseAPIError(int64_t status, std::string_view body);

class Client {
 public:
  std::string BaseURL;  // without trailing '/'
  std::string Token;
  std::unique_ptr<http::HttpClient> HTTPClient;

  // The one exchange: request, status check, envelope, decoding of data and
  // meta. `body`, `result` and `meta` may be null.
  Status doJSONMeta(std::string_view method, std::string_view path, const Query* query,
                    const BodyWriter* body, const Decoder* result, const Decoder* meta);
  Status doJSON(std::string_view method, std::string_view path, const Query* query,
                const BodyWriter* body, const Decoder* result);
  Status getJSON(std::string_view path, const Query* query, const Decoder* result);
  Status getJSONMeta(std::string_view path, const Query* query, const Decoder* result,
                     const Decoder* meta);

  // --- Endpoint operations (defined in operations.cpp) ---
  // --- end of endpoint operations ---
};

// Strips every trailing '/' of the base URL; the client times out after 30 s
// unless `options` says otherwise.
Client New(std::string baseURL, std::string token, http::Options options = {});

}  // namespace parlora::client
