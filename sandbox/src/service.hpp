// The sandbox service without its transport: checks the bearer token, routes
// a request to its endpoint, runs it against the state under one lock, saves
// the state after every change, and wraps the outcome in the envelope
//   {"success":true,"data":...,"meta":...}
//   {"success":false,"error":"<code>","message":"..."}
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dates.hpp"
#include "routes.hpp"
#include "support/json.hpp"

namespace parlora::sandbox {

// An answer as it goes on the wire.
struct Response {
  int status = 200;
  std::string body;  // JSON text
};

// Fills `out.segments` and `out.query` from a raw request target such as
// "/rest-api/records/a%2Fb?pagesize=5&q=caf%C3%A9+co". Path segments are
// percent-decoded one by one (so an escaped "/" stays inside its segment);
// query names and values are form-decoded ("+" is a space).
void parseTarget(std::string_view target, Request& out);

class Service {
 public:
  struct Options {
    std::string token;                              // the one bearer token accepted
    std::optional<std::filesystem::path> stateFile;  // saved after every change when set
    std::function<Seconds()> clock;                 // the current time; the system clock when empty
  };

  Service(json::Value state, Options options);

  // Answers one request whose segments still begin with "rest-api". Safe to
  // call from several threads at once: requests run one at a time.
  Response handle(const Request& request);

  // A copy of the current state.
  json::Value snapshot() const;

 private:
  Response run(const Route& route, const Request& request, const json::Value& body);
  std::string newId();

  Options options_;
  std::vector<Route> routes_;
  mutable std::mutex mu_;  // guards state_ and rng_
  json::Value state_;
  std::mt19937_64 rng_;
};

}  // namespace parlora::sandbox
