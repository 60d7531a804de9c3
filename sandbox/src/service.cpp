/*
 * Turns one request into one JSON answer. The token is compared first, then the route is looked
 * up, then a POST or PATCH body is parsed, and only after that does the endpoint's handler run
 * under the mutex. A handler that writes gets a copy of the state, and the copy replaces the
 * shared state only once it has been saved, so a failed call changes nothing in memory.
 * parseTarget has to fill the segments and the query beforehand, because routing looks at the
 * decoded segments alone.
 */
#include "service.hpp"

#include <cstdio>

#include "objects.hpp"
#include "store.hpp"
#include "support/encoding.hpp"

namespace parlora::sandbox {

namespace {

// Percent-decoding; a malformed escape is kept as it is.
std::string unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%2F" becomes 2 * 16 + 15 = 47, a slash, while the
    // cut-off "%2" is copied character by character.
    if (s[i] == '%' && i + 2 < s.size() && encoding::hexValue(s[i + 1]) >= 0 && encoding::hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(encoding::hexValue(s[i + 1]) * 16 + encoding::hexValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Calls `f` for every piece, empty ones included: "a//b" split at '/' gives "a", "" and "b", and
// an empty text gives one empty piece.
template <class F>
void splitEach(std::string_view s, char sep, F&& f) {
  size_t start = 0;
  while (true) {
    size_t end = s.find(sep, start);
    f(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// Compares in time independent of where the first difference lies.
bool sameSecret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// The fallback is a fixed literal because encoding is the very step that failed.
std::string envelopeText(const json::Value& v) {
  auto text = json::toCompact(v);
  return text ? *text : std::string(R"({"success":false,"error":"internal_error","message":"unencodable result"})");
}

Response failure(const Failure& f) {
  json::Value body = makeObject({{"success", false}, {"error", f.code}, {"message", f.message}});
  return {f.status, envelopeText(body)};
}

Response success(const Reply& reply) {
  json::Value body = makeObject({{"success", true}, {"data", reply.data}});
  if (!reply.meta.isNull()) body.set("meta", reply.meta);
  return {reply.status, envelopeText(body)};
}

// Patterns leave out the leading "rest-api", hence the + 1: a pattern of two parts needs three
// segments. A part that starts with ':' accepts any segment. Segment 0 is not looked at here,
// since handle has already tested it.
bool matches(const Route& route, const Request& r) {
  if (r.segments.size() != route.pattern.size() + 1) return false;
  for (size_t i = 0; i < route.pattern.size(); ++i) {
    if (!route.pattern[i].starts_with(':') && route.pattern[i] != r.segments[i + 1]) return false;
  }
  return true;
}

std::string pathOf(const Request& r) {
  std::string p;
  for (const std::string& s : r.segments) p += "/" + s;
  return p.empty() ? "/" : p;
}

Checked<json::Value> parseBody(const Request& r) {
  if (r.body.empty()) return invalid("request body must be a JSON object");
  auto parsed = json::parse(r.body);
  if (!parsed) return invalid("request body is not valid JSON: " + parsed.error().text());
  if (!parsed->isObject()) return invalid("request body must be a JSON object");
  json::normalize(*parsed);
  return std::move(*parsed);
}

}  // namespace

// A trailing slash counts: "/rest-api/chats/" yields a third, empty segment and so does not match
// a pattern of one part.
void parseTarget(std::string_view target, Request& out) {
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  out.segments.clear();
  out.query.clear();
  if (path.starts_with('/')) path.remove_prefix(1);
  splitEach(path, '/', [&](std::string_view seg) { out.segments.push_back(unescape(seg, false)); });
  if (q == std::string_view::npos) return;
  splitEach(target.substr(q + 1), '&', [&](std::string_view pair) {
    if (pair.empty()) return;
    // Splitting comes before decoding, so an escaped '&' or '=' stays in its value. Only the first
    // '=' separates: "a=b=c" gives "a" and "b=c", and a bare "a" gets an empty value.
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    out.query.emplace_back(unescape(name, true), unescape(value, true));
  });
}

Service::Service(json::Value state, Options options)
    : options_(std::move(options)), routes_(allRoutes()), state_(std::move(state)), rng_(std::random_device{}()) {
  if (!options_.clock) {
    options_.clock = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
  }
}

json::Value Service::snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

// Draws from rng_ without locking, so the caller must hold mu_, as run does while a handler asks
// for ids.
std::string Service::newId() {
  std::uniform_int_distribution<int> nibble(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    int v = nibble(rng_);
    if (i == 12) v = 4;                 // version 4
    // Keeps the two low bits and sets the top one, so the digit is 8, 9, a or b: 7 becomes 8 | 3 =
    // 11, written "b".
    if (i == 16) v = 8 | (v & 3);       // RFC 4122 variant
    id += encoding::hexDigit(static_cast<uint32_t>(v), encoding::HexCase::lower);
  }
  return id;
}

Response Service::handle(const Request& request) {
  if (!sameSecret(request.authorization, "Bearer " + options_.token)) {
    return failure({401, "unauthorized", "Missing or invalid bearer token"});
  }
  bool api = !request.segments.empty() && request.segments[0] == "rest-api";
  const Route* found = nullptr;
  bool otherMethod = false;
  for (const Route& route : routes_) {
    if (!api || !matches(route, request)) continue;
    if (route.method == request.method) {
      found = &route;
      break;
    }
    // The path exists under another method. The search goes on, since a later route may carry the
    // right one; if none does, the answer is 405 instead of 404.
    otherMethod = true;
  }
  if (!found && otherMethod) {
    return failure({405, "method_not_allowed", request.method + " is not allowed on " + pathOf(request)});
  }
  if (!found) return failure({404, "not_found", "No such endpoint: " + request.method + " " + pathOf(request)});
  json::Value body;
  if (request.method == "POST" || request.method == "PATCH") {
    auto parsed = parseBody(request);
    if (!parsed) return failure(parsed.error());
    body = std::move(*parsed);
  }
  return run(*found, request, body);
}

Response Service::run(const Route& route, const Request& request, const json::Value& body) {
  std::lock_guard lock(mu_);
  Seconds now = options_.clock();
  auto ids = [this] { return newId(); };
  if (!route.writes) {
    // The handler works on the live state here, so a route that changes it must have `writes` set;
    // otherwise its change would be neither saved nor dropped on failure.
    Call call{request, state_, body, now, ids};
    auto outcome = route.handler(call);
    return outcome ? success(*outcome) : failure(outcome.error());
  }
  json::Value next = state_;
  Call call{request, next, body, now, ids};
  auto outcome = route.handler(call);
  if (!outcome) return failure(outcome.error());
  // Saving comes before the assignment to state_: if the save fails, `next` is thrown away and
  // later requests still see the old state.
  if (options_.stateFile) {
    if (auto saved = saveState(*options_.stateFile, next); !saved) {
      std::fprintf(stderr, "parlora-sandbox: cannot save state: %s\n", saved.error().text().c_str());
      return failure({500, "internal_error", "The change could not be saved"});
    }
  }
  state_ = std::move(next);
  return success(*outcome);
}

}  // namespace parlora::sandbox
