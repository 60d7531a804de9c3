#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "client/client.hpp"
#include "testkit/fake_server.hpp"

namespace parlora::client {
namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::RecordedRequest;
using testkit::Reply;

Options quiet() {
  Options o;
  o.timeout = 5s;
  return o;
}

// A decoder that keeps the compact text of what it was given.
Decoder capture(std::string& out) {
  return [&out](const json::Value& v) -> Status {
    auto text = json::toCompact(v);
    if (!text) return parlora::unexpected(text.error());
    out = *text;
    return {};
  };
}

Decoder failing(std::string text) {
  return [text](const json::Value&) -> Status { return fail(text); };
}

BodyWriter writes(std::string body) {
  return [body](std::string& out) -> Status {
    out = body;
    return {};
  };
}

TEST(New, StripsEveryTrailingSlashAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://api.parlora.invalid///", "https://api.parlora.invalid"},
      {"https://api.parlora.invalid/", "https://api.parlora.invalid"},
      {"https://h/v1/", "https://h/v1"},
      {"https://h/v1", "https://h/v1"},
      {" https://h/ ", " https://h/ "},
      {"///", ""},
      {"", ""},
  };
  for (const auto& [given, want] : cases) {
    Client c = New(given, "tok\x01", quiet());
    EXPECT_EQ(c.BaseURL, want) << given;
    EXPECT_EQ(c.Token, "tok\x01");
    EXPECT_NE(c.HTTPClient, nullptr);
  }
}

TEST(Query, PagesizeAndEncoding) {
  EXPECT_TRUE(pagesizeQuery(0).empty());
  EXPECT_TRUE(pagesizeQuery(-5).empty());
  EXPECT_EQ(pagesizeQuery(20), (Query{{"pagesize", {"20"}}}));
  EXPECT_EQ(pagesizeQuery(250), (Query{{"pagesize", {"250"}}}));

  EXPECT_EQ(encodeQuery({}), "");
  EXPECT_EQ(encodeQuery({{"q", {"hello world"}}, {"pagesize", {"20"}}}), "pagesize=20&q=hello+world");
  EXPECT_EQ(encodeQuery({{"q", {"caf\xC3\xA9 & co"}}}), "q=caf%C3%A9+%26+co");
  EXPECT_EQ(encodeQuery({{"b", {"1", "2"}}, {"a~b c", {"-._~/?=+"}}, {"Z", {""}}}),
            "Z=&a~b+c=-._~%2F%3F%3D%2B&b=1&b=2");
}

TEST(APIError, Texts) {
  struct Case {
    APIError e;
    std::string want;
  };
  const Case cases[] = {
      {{404, "not_found", "Chat not found", "{}"}, "API error 404: not_found \xE2\x80\x94 Chat not found"},
      {{400, "bad_request", "", "{}"}, "API error 400: bad_request"},
      {{200, "", "Nothing to do", "{}"}, "API error 200: Nothing to do"},
      {{500, "", "", "<html>oops</html>"}, "HTTP 500: <html>oops</html>"},
      {{502, "", "", ""}, "HTTP 502"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.Error(), c.want);
    EXPECT_EQ(Error::api(c.e).text(), c.want);
  }
}

// One exchange against a server that answers with `status` and `body`.
struct Outcome {
  Status status;
  std::string data;  // compact text of what the result decoder got
  bool decoded = false;
};

Outcome exchange(int status, const std::string& body) {
  FakeServer server;
  server.on("GET", "/rest-api/x", Reply::json(body, status));
  Client c = New(server.url(), "tok", quiet());
  Outcome out;
  Decoder result = [&out](const json::Value& v) -> Status {
    out.decoded = true;
    out.data = *json::toCompact(v);
    return {};
  };
  out.status = c.getJSON("/rest-api/x", {}, result);
  return out;
}

TEST(DoJSONMeta, EnvelopeOutcomes) {
  struct Case {
    int status;
    std::string body;
    std::string want;  // success: the data handed on; failure: the error text
    bool ok = false;
    std::optional<std::string> apiBody = std::nullopt;  // set: an APIError with this Body
  };
  const Case cases[] = {
      {200, R"({"success":true,"data":{"id":"c1"}})", R"({"id":"c1"})", true},
      {201, R"({"data":[1,2]})", "[1,2]", true},
      {200,
       R"({"success":null,"data":"x","meta":{"bad":)"
       "1}}",
       R"("x")", true},
      {200, R"({"data":[],"error":"partial"})", "[]", true},
      {200, R"({"data":"null"})", R"("null")", true},
      {200, R"({"DATA":{"a":1},"Success":true})", R"({"a":1})", true},
      {200, R"({"data":1,"Data":2})", "2", true},
      {200, R"({"Data":2,"data":1})", "1", true},
      {200, R"({"success":false,"success":null,"data":1})", "1", true},
      {200, R"({"success":true})", "decode response: missing data"},
      {200, R"({"success":true,"data":null})", "decode response: missing data"},
      {200, R"({"data":1,"data":null})", "decode response: missing data"},
      {200, "null", "decode response: missing data"},
      {200, "{\"success\":false}\n", "HTTP 200: {\"success\":false}\n", false, "{\"success\":false}\n"},
      {200, R"({"success":false,"data":{"id":1}})", R"(HTTP 200: {"success":false,"data":{"id":1}})", false,
       R"({"success":false,"data":{"id":1}})"},
      {200, R"({"data":null,"message":"Nothing to do"})", "API error 200: Nothing to do", false,
       R"({"data":null,"message":"Nothing to do"})"},
      {200, R"({"error":"gone","message":"Removed"})", "API error 200: gone \xE2\x80\x94 Removed", false,
       R"({"error":"gone","message":"Removed"})"},
      {404, R"({"success":false,"error":"not_found","message":"Chat not found"})",
       "API error 404: not_found \xE2\x80\x94 Chat not found", false,
       R"({"success":false,"error":"not_found","message":"Chat not found"})"},
      {400, " {\"error\":\"bad_request\"}\n", "API error 400: bad_request", false,
       " {\"error\":\"bad_request\"}\n"},
      {500, "<html>oops</html>\n", "HTTP 500: <html>oops</html>", false, "<html>oops</html>"},
      {500, "\xC2\xA0 oops\t\xE2\x80\x83", "HTTP 500: oops", false, "oops"},
      {502, "", "HTTP 502", false, ""},
      {400, R"({"error":5,"message":"bad"})", R"(HTTP 400: {"error":5,"message":"bad"})", false,
       R"({"error":5,"message":"bad"})"},
      {401, R"({"success":"no","error":"denied"})", R"(HTTP 401: {"success":"no","error":"denied"})", false,
       R"({"success":"no","error":"denied"})"},
      {403, R"({"success":false})", R"(HTTP 403: {"success":false})", false, R"({"success":false})"},
      {300, "[1]", "HTTP 300: [1]", false, "[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const Outcome out = exchange(c.status, c.body);
    if (c.ok) {
      ASSERT_TRUE(out.status) << out.status.error().text();
      EXPECT_EQ(out.data, c.want);
      continue;
    }
    ASSERT_FALSE(out.status);
    EXPECT_FALSE(out.decoded) << "data must not be decoded on failure";
    const Error& e = out.status.error();
    EXPECT_EQ(e.text(), c.want);
    ASSERT_EQ(e.asAPIError() != nullptr, c.apiBody.has_value());
    if (c.apiBody) {
      EXPECT_EQ(e.asAPIError()->StatusCode, c.status);
      EXPECT_EQ(e.asAPIError()->Body, *c.apiBody);
    }
  }
}

TEST(DoJSONMeta, BodiesThatAreNoEnvelope) {
  for (const auto& [status, body] :
       std::vector<std::pair<int, std::string>>{{204, ""},
                                                {200, ""},
                                                {200, "[1]"},
                                                {200, "\"data\""},
                                                {200, "not json"},
                                                {200, R"({"error":5,"data":1})"},
                                                {200, R"({"message":[],"data":1})"},
                                                {200, R"({"success":"yes","data":1})"},
                                                {200, R"({"data":1} x)"}}) {
    const Outcome out = exchange(status, body);
    ASSERT_FALSE(out.status) << body;
    EXPECT_EQ(out.status.error().text().rfind("decode response: ", 0), 0u) << out.status.error().text();
    EXPECT_EQ(out.status.error().asAPIError(), nullptr);
    EXPECT_NE(out.status.error().text(), "decode response: missing data") << body;
  }
}

// A list read element by element ends as the same list read whole would:
// the same records, or the same fault with the same precedence.
TEST(GetJSONEach, SameOutcomeAsDecodingTheWholeList) {
  const std::string deepOk = std::string(json::kMaxDepth - 2, '[') + std::string(json::kMaxDepth - 2, ']');
  const std::string bodies[] = {
      R"({"success":true,"data":[{"b":1,"a":2,"b":3},null]})",
      R"({"data":[]})",
      R"({"DATA":[{"z":1}],"Success":true,"meta":{"pagesize":1}})",
      R"({"data":[1]})",
      R"({"data":[{"a":1},1,{"b":2}]})",
      R"({"data":[1],"data":[{"a":1}]})",
      R"({"data":[{"a":1}],"data":[1]})",
      R"({"data":[{"a":1}],"data":{"x":1}})",
      R"({"data":{"x":1},"data":[{"a":1}]})",
      R"({"data":[{"a":1}],"data":null})",
      R"({"data":[{"a":1}],"success":false})",
      R"({"data":[1],"message":"busy","success":false})",
      R"({"data":[1],"error":5})",
      R"({"data":[1] x)",
      R"({"data":[{"a":1},]})",
      R"({"data":[{"a":1}]} x)",
      R"({"data":[{"a":1})",
      R"({"data":"x"})",
      R"([{"a":1}])",
      "null",
      "",
      R"({"data":[{"a":)" + deepOk + "}]}",
      R"({"data":[{"a":[)" + deepOk + "]}]}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 60));
    FakeServer server;
    server.on("GET", "/rest-api/records", Reply::json(body));
    Client c = New(server.url(), "tok", quiet());
    std::vector<DataRecord> whole;
    const Decoder decoder = decoderFor(whole);
    const Status want = c.getJSON("/rest-api/records", {}, decoder);
    const Result<std::vector<DataRecord>> got = c.ListRecords("", 0);
    ASSERT_EQ(got.has_value(), want.has_value()) << (want ? got.error().text() : want.error().text());
    if (want) {
      EXPECT_EQ(*encode(*got), *encode(whole));
    } else {
      EXPECT_EQ(got.error().text(), want.error().text());
      EXPECT_EQ(got.error().asAPIError() != nullptr, want.error().asAPIError() != nullptr);
    }
  }
}

TEST(DoJSONMeta, APIErrorFieldsFromTheErrorBody) {
  const APIError e =
      parseAPIError(404, R"({"success":false,"error":"not_found","message":"Chat not found"})");
  EXPECT_EQ(e.StatusCode, 404);
  EXPECT_EQ(e.ErrorCode, "not_found");
  EXPECT_EQ(e.Message, "Chat not found");
  const APIError folded = parseAPIError(409, R"({"ERROR":"a","Message":"b","message":"c"})");
  EXPECT_EQ(folded.ErrorCode, "a");
  EXPECT_EQ(folded.Message, "c");
}

TEST(DoJSONMeta, DataAndMetaDecoding) {
  FakeServer server;
  server.on("GET", "/rest-api/meta", Reply::json(R"({"data":[1],"meta":{"total":7}})"));
  server.on("GET", "/rest-api/null-meta", Reply::json(R"({"data":[1],"meta":null})"));
  server.on("GET", "/rest-api/bad-meta", Reply::json(R"({"data":[1],"meta":"oops"})"));
  server.on("GET", "/rest-api/refused", Reply::json(R"({"success":false,"meta":{"total":7}})"));
  Client c = New(server.url(), "tok", quiet());

  std::string data, meta = "untouched";
  Decoder result = capture(data), metaDecoder = capture(meta);
  ASSERT_TRUE(c.getJSONMeta("/rest-api/meta", {}, result, metaDecoder));
  EXPECT_EQ(data, "[1]");
  EXPECT_EQ(meta, R"({"total":7})");

  meta = "untouched";
  ASSERT_TRUE(c.getJSONMeta("/rest-api/null-meta", {}, result, metaDecoder));
  EXPECT_EQ(meta, "untouched");
  ASSERT_TRUE(c.getJSONMeta("/rest-api/bad-meta", {}, result, {})) << "meta not asked for";
  ASSERT_TRUE(c.getJSON("/rest-api/meta", {}, {})) << "data with no destination";

  const Decoder metaFails = failing("wants an object");
  Status s = c.getJSONMeta("/rest-api/bad-meta", {}, result, metaFails);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "decode meta: wants an object");
  ASSERT_NE(s.error().cause(), nullptr);
  EXPECT_EQ(s.error().cause()->text(), "wants an object");

  const Decoder dataFails = failing("wants a list of chats");
  s = c.getJSONMeta("/rest-api/meta", {}, dataFails, metaDecoder);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "decode data: wants a list of chats");
  EXPECT_EQ(s.error().cause()->text(), "wants a list of chats");

  meta = "untouched";
  s = c.getJSONMeta("/rest-api/refused", {}, result, metaDecoder);
  ASSERT_FALSE(s);
  EXPECT_EQ(meta, "untouched");
}

TEST(DoJSONMeta, RequestShapeOnTheWire) {
  FakeServer server;
  server.fallback(Reply::data("{}"));
  Client c = New(server.url() + "///", "secret-token", quiet());
  const Query q{{"q", {"hello world"}}, {"pagesize", {"20"}}};
  const BodyWriter body = writes(R"({"name":"x"})");
  const BodyWriter nullBody = writes("null");

  ASSERT_TRUE(c.getJSON("/rest-api/chats/search", q, {}));
  ASSERT_TRUE(c.doJSON("POST", "/rest-api/collections", {}, body, {}));
  ASSERT_TRUE(c.doJSON("PATCH", "/rest-api/settings", {}, nullBody, {}));
  ASSERT_TRUE(c.doJSON("DELETE", "/rest-api/chats/a%2Fb", {}, {}, {}));

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].target, "/rest-api/chats/search?pagesize=20&q=hello+world");
  EXPECT_EQ(reqs[1].target, "/rest-api/collections");
  EXPECT_EQ(reqs[3].target, "/rest-api/chats/a%2Fb");
  const std::string methods[] = {"GET", "POST", "PATCH", "DELETE"};
  const std::string bodies[] = {"", R"({"name":"x"})", "null", ""};
  for (size_t i = 0; i < reqs.size(); ++i) {
    const RecordedRequest& r = reqs[i];
    SCOPED_TRACE(r.method);
    EXPECT_EQ(r.method, methods[i]);
    EXPECT_EQ(r.body, bodies[i]);
    EXPECT_EQ(r.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(r.headerCount("Authorization"), 1u);
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.headerCount("Accept"), 1u);
    const bool hasBody = !bodies[i].empty();
    EXPECT_EQ(r.header("Content-Type"), hasBody ? "application/json" : "");
    EXPECT_EQ(r.headerCount("Content-Type"), hasBody ? 1u : 0u);
    EXPECT_EQ(r.header("Content-Length"), hasBody ? std::to_string(bodies[i].size()) : "");
  }
}

TEST(DoJSONMeta, QueryReplacesTheOneInTheJoinedText) {
  FakeServer server;
  server.fallback(Reply::data("1"));
  Client c = New(server.url() + "/v1/", "tok", quiet());
  const Query q{{"q", {"caf\xC3\xA9 & co"}}};
  const Query none;
  ASSERT_TRUE(c.getJSON("/rest-api/x?old=1", q, {}));
  ASSERT_TRUE(c.getJSON("/rest-api/x?old=1", none, {}));
  ASSERT_TRUE(c.getJSON("/rest-api/x?old=1", {}, {}));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].target, "/v1/rest-api/x?q=caf%C3%A9+%26+co");
  EXPECT_EQ(reqs[1].target, "/v1/rest-api/x?old=1");
  EXPECT_EQ(reqs[2].target, "/v1/rest-api/x?old=1");
}

TEST(DoJSONMeta, FailuresBeforeAnyTraffic) {
  FakeServer server;
  server.fallback(Reply::data("1"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());

  for (const std::string& base : {std::string(""), hostPort, "localhost:" + std::to_string(server.port())}) {
    Client c = New(base, "tok", quiet());
    Status s = c.getJSON("/rest-api/x", {}, {});
    ASSERT_FALSE(s) << base;
    EXPECT_EQ(s.error().text().rfind("parse \"" + base + "/rest-api/x\": ", 0), 0u) << s.error().text();
  }

  for (const std::string& token : {std::string("tok\r\nX-Admin: 1"), std::string("tok\n"),
                                   std::string("tok\r"), std::string("to\0k", 4)}) {
    Client c = New(server.url(), token, quiet());
    Status s = c.getJSON("/rest-api/x", {}, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "token contains a line break or NUL character");
  }

  Client c = New(server.url(), "tok", quiet());
  const BodyWriter broken = [](std::string&) -> Status { return fail("NaN cannot be written"); };
  Status s = c.doJSON("POST", "/rest-api/x", {}, broken, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "encode body: NaN cannot be written");
  EXPECT_EQ(s.error().cause()->text(), "NaN cannot be written");

  EXPECT_TRUE(server.requests().empty());
}

TEST(DoJSONMeta, TransportErrorsComeBackUnchanged) {
  int port;
  {
    FakeServer gone;
    port = gone.port();
  }
  Client c = New("http://127.0.0.1:" + std::to_string(port), "tok", quiet());
  Status s = c.getJSON("/rest-api/x", {}, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text().rfind("Couldn't connect to server", 0), 0u) << s.error().text();
  EXPECT_EQ(s.error().asAPIError(), nullptr);
}

TEST(DoJSONMeta, GzippedEnvelopes) {
  FakeServer server;
  server.on("GET", "/rest-api/pre", Reply::gzipped(R"({"success":true,"data":{"z":"gz"}})"));
  server.on("GET", "/rest-api/bad", Reply::brokenGzip());
  Client c = New(server.url(), "tok", quiet());
  std::string data;
  const Decoder result = capture(data);
  ASSERT_TRUE(c.getJSON("/rest-api/pre", {}, result));
  EXPECT_EQ(data, R"({"z":"gz"})");
  EXPECT_EQ(server.last().header("Accept-Encoding"), "gzip");
  Status s = c.getJSON("/rest-api/bad", {}, result);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text().rfind("decode", 0), std::string::npos)
      << "a transport error, not a decoding one";
}

}  // namespace
}  // namespace parlora::client
