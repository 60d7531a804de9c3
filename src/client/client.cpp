#include "client/client.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "support/encoding.hpp"
#include "support/text.hpp"

namespace parlora::client {
namespace {

// The members of a response body that the client reads. Pointers refer into
// the parsed body; a null pointer is an absent member.
struct Envelope {
  const json::Value* data = nullptr;
  const json::Value* meta = nullptr;
  std::string error;
  std::string message;
  std::optional<bool> success;  // absent and null alike
};

Error wrongType(std::string_view key, const json::Value& v, std::string_view want) {
  return Error("member \"" + std::string(key) + "\" is " + json::kindName(v.kind()) + ", want " +
               std::string(want));
}

enum class Field { none, data, meta, error, message, success };

// The field a member key stands for: the exact name first, else the same
// name in another letter case.
Field fieldFor(std::string_view key) {
  static constexpr std::pair<std::string_view, Field> kFields[] = {{"data", Field::data},
                                                                   {"meta", Field::meta},
                                                                   {"error", Field::error},
                                                                   {"message", Field::message},
                                                                   {"success", Field::success}};
  for (const auto& [name, field] : kFields) {
    if (key == name) return field;
  }
  for (const auto& [name, field] : kFields) {
    if (text::equalFold(key, name)) return field;
  }
  return Field::none;
}

// A string member: null leaves the field as it is.
Status readString(std::string_view key, const json::Value& v, std::string& out) {
  if (v.isNull()) return {};
  if (!v.isString()) return parlora::unexpected(wrongType(key, v, "a string"));
  out = v.asString();
  return {};
}

// Reads the body's members in document order; the later of two members for
// the same field wins. A null body is an envelope with every member absent.
Result<Envelope> readEnvelope(const json::Value& body) {
  Envelope env;
  if (body.isNull()) return env;
  if (!body.isObject()) return fail("body is " + std::string(json::kindName(body.kind())) + ", want an object");
  for (const json::Member& m : body.asObject()) {
    Status s;
    switch (fieldFor(m.key)) {
      case Field::none:
        break;
      case Field::data:
        env.data = &m.value;
        break;
      case Field::meta:
        env.meta = &m.value;
        break;
      case Field::error:
        s = readString(m.key, m.value, env.error);
        break;
      case Field::message:
        s = readString(m.key, m.value, env.message);
        break;
      case Field::success:
        if (m.value.isNull()) {
          env.success.reset();
        } else if (m.value.isBool()) {
          env.success = m.value.asBool();
        } else {
          s = parlora::unexpected(wrongType(m.key, m.value, "a boolean"));
        }
        break;
    }
    if (!s) return parlora::unexpected(s.error());
  }
  return env;
}

// Present: the member exists and is not the literal null.
bool present(const json::Value* v) {
  return v != nullptr && !v->isNull();
}

APIError refusal(int64_t status, const Envelope& env, std::string_view body) {
  return APIError{status, env.error, env.message, std::string(body)};
}

std::string_view tokenFault(std::string_view token) {
  if (!headerValueFault(token).empty()) return "token contains a line break or NUL character";
  return {};
}

// `prefix` and the fault found in a response: a fault that quotes the
// response at length (a number of ten million digits) is cut.
Error responseFault(std::string_view prefix, const Error& e) {
  if (e.text().size() <= kMaxEchoed) return Error::wrap(prefix, e);
  return Error::wrap(prefix, Error(text::elide(e.text(), kMaxEchoed)));
}

Status decodeFault(const Error& e) { return fail(responseFault("decode response: ", e)); }

// The outcome an envelope states: a refusal, no data, or data to decode.
Status outcome(int64_t status, const Envelope& env, std::string_view text) {
  if (env.success == false) return fail(Error::api(refusal(status, env, text)));
  if (!present(env.data)) {
    if (env.error.empty() && env.message.empty()) return fail("decode response: missing data");
    return fail(Error::api(refusal(status, env, text)));
  }
  return {};
}

// The end of an exchange: the status, the envelope, the outcome, then
// data and meta handed to their decoders.
Status settle(int64_t status, buffer::PaddedView text, const Decoder& result, const Decoder& meta) {
  if (status < 200 || status > 299) return fail(Error::api(parseAPIError(status, text)));

  Result<json::Value> parsed = json::parse(text);
  if (!parsed) return decodeFault(parsed.error());
  Result<Envelope> env = readEnvelope(*parsed);
  if (!env) return decodeFault(env.error());
  PARLORA_TRY(outcome(status, *env, text));

  if (result) {
    if (Status s = result(*env->data); !s) return fail(responseFault("decode data: ", s.error()));
  }
  if (meta && present(env->meta)) {
    if (Status s = meta(*env->meta); !s) return fail(responseFault("decode meta: ", s.error()));
  }
  return {};
}

// Reads a `data` array element by element, each checked by the sink. A
// refused element is remembered, not returned: faults later in the text,
// the envelope and a later `data` member all come first.
Status checkElements(json::StreamReader& reader, const ElementSink& sink, std::optional<Error>& refused) {
  refused.reset();
  PARLORA_TRY(reader.enter());
  json::Document element;
  while (true) {
    PARLORA_TRY_ASSIGN(auto more, reader.nextElement());
    if (!more) return {};
    PARLORA_TRY_ASSIGN(auto first, reader.peek());
    if (refused || sink.passes.find(first) != std::string_view::npos) {
      PARLORA_TRY(reader.skip());
      continue;
    }
    PARLORA_TRY(reader.value(element));
    if (Status s = sink.check(element.root()); !s) refused = s.error();
  }
}

// Hands the elements of the array at `offset` of the text, already read
// once without fault, to the sink.
Status deliverElements(buffer::PaddedView text, size_t offset, const ElementSink& sink) {
  json::StreamReader reader(text, offset);
  if (Status s = reader.enter(); !s) return decodeFault(s.error());
  sink.begin(text.size());
  json::Document element;
  while (true) {
    Result<bool> more = reader.nextElement();
    if (!more) return decodeFault(more.error());
    if (!*more) return {};
    if (Status s = reader.value(element); !s) return decodeFault(s.error());
    PARLORA_TRY(sink.element(element.root()));
  }
}

// settle for a body whose `data` array goes to `sink`: a first reading
// settles the outcome with the elements checked one at a time and an empty
// array standing for each streamed `data`, as settle would; only a success
// reads the array that counts a second time, into the sink. So the list is
// never held, and nothing reaches the sink from a failed exchange.
Status settleEach(int64_t status, buffer::PaddedView text, const ElementSink& sink) {
  if (status < 200 || status > 299) return fail(Error::api(parseAPIError(status, text)));
  json::StreamReader reader(text);
  if (Result<char> first = reader.peek(); !first || *first != '{') {
    return settle(status, text, sink.whole, {});  // no object, nothing to stream
  }
  json::Object members;
  std::optional<size_t> streamedAt;  // the last streamed `data` among members
  size_t streamedOffset = 0;         // where its array starts in the text
  std::optional<Error> refused;      // its first element the sink refused
  if (Status s = reader.enter(); !s) return decodeFault(s.error());
  while (true) {
    Result<std::optional<std::string>> key = reader.nextKey();
    if (!key) return decodeFault(key.error());
    if (!*key) break;
    Result<char> next = reader.peek();
    if (!next) return decodeFault(next.error());
    if (*next == '[' && fieldFor(**key) == Field::data) {
      const size_t offset = reader.offset();
      if (Status s = checkElements(reader, sink, refused); !s) return decodeFault(s.error());
      streamedAt = members.size();
      streamedOffset = offset;
      members.push_back(json::Member{std::move(**key), json::Array{}});
      continue;
    }
    Result<json::Value> value = reader.value();
    if (!value) return decodeFault(value.error());
    members.push_back(json::Member{std::move(**key), std::move(*value)});
  }
  if (Status s = reader.end(); !s) return decodeFault(s.error());

  const json::Value body(std::move(members));
  Result<Envelope> env = readEnvelope(body);
  if (!env) return decodeFault(env.error());
  PARLORA_TRY(outcome(status, *env, text));
  if (streamedAt && env->data == &body.asObject()[*streamedAt].value) {
    if (refused) return fail(responseFault("decode data: ", *refused));
    return deliverElements(text, streamedOffset, sink);
  }
  if (Status decoded = sink.whole(*env->data); !decoded) return fail(responseFault("decode data: ", decoded.error()));
  return {};
}

// A request body as a trace shows it: the compact JSON text with the base64
// files of attachments (the `data` strings of the objects in an
// `attachments` array) written as their size, cut some way after what a
// trace shows.
std::string shownForTrace(std::string_view body) {
  constexpr size_t kEnough = size_t{64} << 10;
  struct Level {
    bool object;
    bool expectKey;
    std::string_view key;  // the current member's key, as written
  };
  std::vector<Level> levels;
  std::string out;
  for (size_t i = 0; i < body.size() && out.size() < kEnough;) {
    const char c = body[i];
    if (c != '"') {
      if (c == '{' || c == '[') levels.push_back({c == '{', c == '{', {}});
      if ((c == '}' || c == ']') && !levels.empty()) levels.pop_back();
      if (c == ',' && !levels.empty() && levels.back().object) levels.back().expectKey = true;
      if (c == ':' && !levels.empty()) levels.back().expectKey = false;
      out += c;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
    end = std::min(end + 1, body.size());
    const std::string_view token = body.substr(i, end - i);
    const size_t depth = levels.size();
    const bool attachmentData = depth >= 3 && levels[depth - 1].object && !levels[depth - 1].expectKey &&
                                levels[depth - 1].key == "\"data\"" && !levels[depth - 2].object &&
                                levels[depth - 3].object && levels[depth - 3].key == "\"attachments\"";
    if (depth > 0 && levels.back().object && levels.back().expectKey) {
      levels.back().key = token;
      out += token;
    } else if (attachmentData) {
      out += "\"[" + std::to_string(token.size() - 2) + " bytes of base64]\"";
    } else {
      out += token;
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string encodeQuery(const Query& query) {
  std::string out;
  for (const auto& [name, values] : query) {
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      out += encoding::queryEscape(name);
      out += '=';
      out += encoding::queryEscape(value);
    }
  }
  return out;
}

Query pagesizeQuery(int64_t pagesize) {
  Query q;
  if (pagesize > 0) q["pagesize"] = {std::to_string(pagesize)};
  return q;
}

APIError parseAPIError(int64_t status, std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  Result<Envelope> env = parsed ? readEnvelope(*parsed) : parlora::unexpected(parsed.error());
  if (!env || (env->error.empty() && env->message.empty())) {
    return APIError{status, "", "", std::string(text::trimSpace(body))};
  }
  return refusal(status, *env, body);
}

Client New(std::string baseURL, std::string token, Options options) {
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.pop_back();
  Client c;
  c.BaseURL = std::move(baseURL);
  c.Token = std::move(token);
  c.HTTPClient = std::make_unique<HttpClient>(std::move(options));
  return c;
}

Result<Response> Client::exchange(const Call& call) {
  // The URL, with the encoded query in place of any query it carried.
  const std::string encoded = encodeQuery(call.query);
  const bool hasQuery = !call.query.empty();
  PARLORA_TRY_ASSIGN(auto url, resolveURL(BaseURL + std::string(call.path), hasQuery ? &encoded : nullptr));

  // The body as compact JSON.
  std::string bodyText;
  const bool hasBody = static_cast<bool>(call.body);
  if (hasBody) {
    if (Status s = call.body(bodyText); !s) return fail(Error::wrap("encode body: ", s.error()));
  }

  // The request and its headers.
  if (std::string_view fault = tokenFault(Token); !fault.empty()) return fail(std::string(fault));
  std::string shownBody;
  if (hasBody && HTTPClient->tracing()) shownBody = shownForTrace(bodyText);
  Request request{std::string(call.method), std::move(url), {}, hasBody ? &bodyText : nullptr,
                  hasBody && HTTPClient->tracing() ? &shownBody : nullptr};
  request.headers.push_back({"Authorization", "Bearer " + Token});
  request.headers.push_back({"Accept", "application/json"});
  if (hasBody) request.headers.push_back({"Content-Type", "application/json"});

  // The exchange, body read whole.
  return HTTPClient->send(request);
}

Status Client::doJSONMeta(const Call& call) {
  PARLORA_TRY_ASSIGN(auto response, exchange(call));
  return settle(response.status, response.body, call.data, call.meta);
}

Status Client::getJSONEach(std::string_view path, Query query, const ElementSink& sink) {
  PARLORA_TRY_ASSIGN(auto response, exchange({.path = path, .query = std::move(query)}));
  return settleEach(response.status, response.body, sink);
}

Status Client::doJSON(std::string_view method, std::string_view path, Query query, BodyWriter body,
                      Decoder result) {
  return doJSONMeta(
      {.method = method, .path = path, .query = std::move(query), .body = std::move(body), .data = std::move(result)});
}

Status Client::getJSON(std::string_view path, Query query, Decoder result) {
  return doJSONMeta({.path = path, .query = std::move(query), .data = std::move(result)});
}

Status Client::getJSONMeta(std::string_view path, Query query, Decoder result, Decoder meta) {
  return doJSONMeta({.path = path, .query = std::move(query), .data = std::move(result), .meta = std::move(meta)});
}

}  // namespace parlora::client
