// Servers that misbehave on purpose: bodies too deep or too large to decode,
// broken compression, endless redirects, bodies cut short, lying lengths and
// servers that never finish. Every run ends with status 1, one "error: " line
// and nothing on standard output; none crashes or hangs. Invalid UTF-8 is the
// exception that succeeds, with U+FFFD in the printed result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "robustness/outcome.hpp"
#include "robustness/raw_server.hpp"
#include "support/json.hpp"
#include "support/text.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"

namespace parlora::robustness {
namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Reply;

constexpr auto kShort = 300ms;  // the deadline of runs that must time out
#ifdef _WIN32
// Wine's sockets take seconds over 100 KB of header lines sent one by one.
constexpr auto kHeaderFlood = 10s;
#else
constexpr auto kHeaderFlood = kShort;
#endif
// The deadline of runs that must fail otherwise: far beyond what they need,
// so that a loaded machine (a sanitizer build beside other jobs) cannot turn
// their failure into a timeout.
constexpr auto kAmple = 60s;
constexpr size_t kFiftyMB = 50u * 1024 * 1024;

std::string nestedArrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string repeated(std::string_view piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string nestedObjects(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += R"({"a":)";
  return s + "1" + std::string(depth, '}');
}

Reply stalling(Reply reply, std::chrono::milliseconds before, std::chrono::milliseconds midBody = 0ms) {
  reply.stallBefore = before;
  reply.stallMidBody = midBody;
  return reply;
}

// `plain` gzip-compressed, minus the last `cut` bytes of the stream.
Reply truncatedGzip(const std::string& plain, size_t cut) {
  Reply r = Reply::gzipped(plain);
  r.body.resize(r.body.size() - cut);
  return r;
}

// A valid gzip stream whose CRC does not match its content.
Reply gzipWithWrongCheck(const std::string& plain) {
  Reply r = Reply::gzipped(plain);
  r.body[r.body.size() - 8] ^= 0x55;
  return r;
}

struct ServerCase {
  const char* name;
  Reply reply;  // the answer to GET /rest-api/accounts
  const char* needle;
  std::chrono::milliseconds timeout = kAmple;
};

// Replies of the fake server to `parlora accounts`. Of broken gzip, a stream
// that lacks only its trailer is taken as it stands (libcurl does not insist
// on the trailer); a cut that loses content leaves JSON that does not parse.
TEST(HostileServer, RepliesThatCannotBeRead) {
  const std::string hugeString = "\"" + std::string(kFiftyMB, 'x') + "\"";
  const std::string envelope = R"({"success":true,"data":[{"id":"a1"}]})";
  const ServerCase cases[] = {
      {"100,000 nested arrays in data", Reply::data(nestedArrays(100000)),
       "error: decode response: exceeded max depth"},
      {"100,000 nested objects in data", Reply::data(nestedObjects(100000)),
       "error: decode response: exceeded max depth"},
      {"a 50 MB string where a list belongs", Reply::data(hugeString),
       "error: decode data: cannot unmarshal string into value of type []Account"},
      {"a million numbers where accounts belong", Reply::data("[" + repeated("1,", 1000000) + "1]"),
       "error: decode data: cannot unmarshal number 1 into value of type Account"},
      {"gzip that is not gzip", Reply::brokenGzip(),
       "error: Unrecognized or bad HTTP Content or Transfer-Encoding"},
      {"gzip cut off inside a block", truncatedGzip(envelope, 20),
       "error: decode response: unexpected end of JSON input"},
      {"gzip with a wrong check value", gzipWithWrongCheck(envelope),
       "error: Unrecognized or bad HTTP Content or Transfer-Encoding"},
      {"a server that never answers", stalling(Reply::data("[]"), 60s), "error: Timeout was reached", kShort},
      {"a server that stops in the middle of the body",
       stalling(Reply::json(R"({"success":true,"data":[]})" + std::string(4096, ' ')), 0ms, 60s),
       "error: Timeout was reached", kShort},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.on("GET", "/rest-api/accounts", [&c](const testkit::RecordedRequest&) { return c.reply; });
    const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(c.timeout), c.name);
    EXPECT_TRUE(failsWithOneErrorLine(r, c.needle));
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// A body larger than the memory the process may use ends in one error line,
// not in an abort. The process runs with a limit on its address space.
TEST(HostileServer, ABodyBeyondTheMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#endif
#if defined(PARLORA_TEST_EMULATOR)
  GTEST_SKIP() << "the program runs under " PARLORA_TEST_EMULATOR
                  ", and ulimit -v limits the emulator's own address space too";
#endif
  FakeServer server;
  // Five million list elements: far more memory decoded than sent.
  server.on("GET", "/rest-api/messages", Reply::data("[" + repeated("1,", 5000000) + "1]"));
  testkit::Process tool({"/bin/sh", "-c", "ulimit -v 250000 && exec \"$0\" messages", testkit::toolBinary()},
                        {.env = {"PARLORA_BASE_URL=" + server.url(), "PARLORA_TOKEN=tok"}});
  ASSERT_TRUE(tool.waitFor(20s));
  EXPECT_EQ(tool.termSignal(), 0);
  EXPECT_TRUE(failsWithOneErrorLine(CliRun{tool.status(), tool.out(), tool.err()}, "error: out of memory"));
}

// A response of half a megabyte that decodes into 600 MiB ends at the
// bound on the decoded body, in the tool as it runs.
TEST(HostileServer, ADecompressionBomb) {
  FakeServer server;
  server.on("GET", "/rest-api/accounts", Reply::gzipBomb(600));
  testkit::Process tool({testkit::toolBinary(), "accounts"},
                        {.env = {"PARLORA_BASE_URL=" + server.url(), "PARLORA_TOKEN=tok"}});
  ASSERT_TRUE(tool.waitFor(60s));
  EXPECT_EQ(tool.status(), 1);
  EXPECT_EQ(tool.out(), "");
  EXPECT_EQ(tool.err(), "error: response body larger than 512 MiB\n");
}

// What the service sends is echoed in an error cut to a few lines, saying
// how much was left out; the beginning and the end stay.
TEST(HostileServer, ErrorsEchoOnlyAFewLinesOfTheService) {
  const std::string digits(10000000, '9');
  const std::string page = "<html>" + std::string(1000000, 'p') + "</html>";
  struct Case {
    const char* name;
    Reply reply;
    std::string begins;
    std::string ends;
  };
  const Case cases[] = {
      {"a number of ten million digits", Reply::data("[" + digits + "]"),
       "error: decode response: number 999", "999 is out of range\n"},
      {"an error page of a megabyte", Reply::text(page, 500, "text/html"), "HTTP 500: <html>ppp", "ppp</html>\n"},
      {"a message of a megabyte",
       Reply::json(R"({"success":false,"error":"bad","message":")" + std::string(1000000, 'm') + "\"}", 400),
       "error: bad\nmessage: mmm", "mmm\n"},
      {"an error code of 100,000 bytes",
       Reply::json(R"({"success":false,"error":")" + std::string(100000, 'e') + R"(","message":"m"})", 400),
       "error: eee", "eee\nmessage: m\n"},
      // Cut between characters, whatever the offset of the cut.
      {"a message of 300,000 euro signs",
       Reply::json(R"({"success":false,"message":"x)" + repeated("\u20ac", 300000) + "\"}", 400),
       "message: x\xE2\x82\xAC", "\xE2\x82\xAC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.on("GET", "/rest-api/accounts", c.reply);
    const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(kAmple), c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.begins)) << r.err.substr(0, 100);
    EXPECT_TRUE(r.err.ends_with(c.ends)) << r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 100));
    EXPECT_NE(r.err.find(" bytes left out ...] "), std::string::npos);
    EXPECT_LT(r.err.size(), 1400u);
    for (size_t i = 0; i < r.err.size();) {
      const text::CodePoint decoded = text::decodeCodePoint(r.err, i);
      ASSERT_TRUE(decoded.valid) << "invalid UTF-8 at byte " << i;
      i += decoded.len;
    }
  }
}

// The deepest document the reader takes is decoded and printed whole; one
// level more is refused.
TEST(HostileServer, NestingUpToTheLimitIsPrinted) {
  // The envelope object is the first level; the record object the second.
  const size_t inner = json::kMaxDepth - 2;
  FakeServer server;
  server.on("GET", "/rest-api/records/deep", Reply::data(R"({"k":)" + nestedArrays(inner) + "}"));
  server.on("GET", "/rest-api/records/deeper", Reply::data(R"({"k":)" + nestedArrays(inner + 1) + "}"));

  const CliRun ok =
      runGuarded({"records", "get", "deep"}, envFor(server.url()), hooksWithTimeout(kAmple), "deep");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_TRUE(ok.out.starts_with("{\n  \"k\": [\n    [\n      ["));
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '['), static_cast<long>(inner));
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), ']'), static_cast<long>(inner));
  EXPECT_TRUE(ok.out.ends_with("  ]\n}\n"));

  const CliRun refused =
      runGuarded({"records", "get", "deeper"}, envFor(server.url()), hooksWithTimeout(kAmple), "deeper");
  EXPECT_TRUE(failsWithOneErrorLine(refused, "error: decode response: exceeded max depth"));
}

// Each invalid byte of a string, a key included, is printed as U+FFFD.
TEST(HostileServer, InvalidUTF8IsPrintedAsReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
  struct Case {
    const char* name;
    std::string sent;     // the JSON text of the record
    std::string printed;  // the indented record as printed
  };
  const Case cases[] = {
      {"a stray continuation byte", "{\"k\":\"a\x80z\"}", "{\n  \"k\": \"a" + R + "z\"\n}\n"},
      {"a lead byte without its continuation", "{\"k\":\"a\xC3\"}", "{\n  \"k\": \"a" + R + "\"\n}\n"},
      {"an overlong slash", "{\"k\":\"\xC0\xAF\"}", "{\n  \"k\": \"" + R + R + "\"\n}\n"},
      {"an encoded surrogate", "{\"k\":\"\xED\xA0\x80\"}", "{\n  \"k\": \"" + R + R + R + "\"\n}\n"},
      {"a code point above U+10FFFF", "{\"k\":\"\xF4\x90\x80\x80\"}",
       "{\n  \"k\": \"" + R + R + R + R + "\"\n}\n"},
      {"the bytes FF and FE", "{\"k\":\"\xFF\xFE\"}", "{\n  \"k\": \"" + R + R + "\"\n}\n"},
      {"an escaped lone surrogate", R"({"k":"\ud800x"})", "{\n  \"k\": \"" + R + "x\"\n}\n"},
      {"an invalid byte in a key", "{\"\xFF\":1}", "{\n  \"" + R + "\": 1\n}\n"},
      {"valid text around it is kept", "{\"k\":\"caf\xC3\xA9 \xFF \xE2\x82\xAC\"}",
       "{\n  \"k\": \"caf\xC3\xA9 " + R + " \xE2\x82\xAC\"\n}\n"},
  };
  FakeServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/rest-api/records/r1", Reply::data(c.sent));
    const CliRun r =
        runGuarded({"records", "get", "r1"}, envFor(server.url()), hooksWithTimeout(kAmple), c.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.printed);
  }

  // A typed record's text field takes the same replacement.
  server.on("GET", "/rest-api/accounts", Reply::data("[{\"id\":\"a\xFF\",\"name\":\"\xC3\"}]"));
  const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(kAmple), "accounts");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"id\": \"a" + R + "\",\n    \"phone_number\": null,\n    \"name\": \"" + R + "\","),
            std::string::npos)
      << r.out;
}

TEST(HostileServer, EndlessRedirects) {
  FakeServer server;
  server.on("GET", "/rest-api/accounts", Reply::redirect(302, "/rest-api/accounts"));
  // Every hop names a path never seen before.
  server.on("GET", "/rest-api/profile", Reply::redirect(307, "/hop/1"));
  for (int i = 1; i <= 20; ++i) {
    server.on("GET", "/hop/" + std::to_string(i), Reply::redirect(301, "/hop/" + std::to_string(i + 1)));
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"a redirect to itself", {"accounts"}}, {"a chain of new places", {"profile"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.requests().size();
    const CliRun r = runGuarded(c.args, envFor(server.url()), hooksWithTimeout(kAmple), c.name);
    EXPECT_TRUE(failsWithOneErrorLine(r, "error: stopped after 10 redirects"));
    EXPECT_EQ(server.requests().size() - before, 10u);
  }
}

// One deadline covers all hops: slow redirects run out of time before the
// tenth request.
TEST(HostileServer, SlowRedirectsShareOneDeadline) {
  FakeServer server;
  server.on("GET", "/rest-api/accounts", stalling(Reply::redirect(302, "/rest-api/accounts"), 120ms));
  const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(kShort), "slow redirects");
  // The time named is the whole deadline, not what the last hop had left.
  EXPECT_TRUE(failsWithOneErrorLine(r, "error: Timeout was reached: Operation timed out after 300 milliseconds"));
  EXPECT_LT(server.requests().size(), 10u);
}

TEST(HostileServer, RedirectsOutOfHTTP) {
  FakeServer server;
  const char* const targets[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                                 "dict://127.0.0.1:1/x"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    server.on("GET", "/rest-api/accounts", Reply::redirect(302, target));
    const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(kAmple), target);
    EXPECT_TRUE(failsWithOneErrorLine(r, "error: "));
    EXPECT_EQ(r.err.find("root:"), std::string::npos);
  }
}

// --- Raw sockets: what an HTTP library will not send -----------------------

// A response head for a 200 with the given extra header lines.
std::string head(const std::string& lines) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + lines + "\r\n";
}

struct RawCase {
  const char* name;
  RawServer::Script script;
  const char* needle;
  std::chrono::milliseconds timeout = kAmple;
  RawServer::ReadRequest read = RawServer::ReadRequest::head;
};

TEST(HostileServer, BrokenConnections) {
  const std::string body = R"({"success":true,"data":[{"id":"a1"},{"id":"a2"}]})";
  const std::string half = body.substr(0, body.size() / 2);
  const RawCase cases[] = {
      {"Content-Length larger than the body, then closed",
       [&](RawServer::Connection& c) { c.send(head("Content-Length: 1000\r\n") + body); },
       "error: Transferred a partial file"},
      // Far beyond what is reserved up front: believed only as bytes come.
      {"a Content-Length of 100 GB, then closed",
       [&](RawServer::Connection& c) { c.send(head("Content-Length: 100000000000\r\n") + body); },
       "error: Transferred a partial file"},
      {"Content-Length larger than the body, kept open",
       [&](RawServer::Connection& c) {
         c.send(head("Content-Length: 1000\r\n") + body);
         c.stallForever();
       },
       "error: Timeout was reached", kShort},
      {"a negative Content-Length",
       [&](RawServer::Connection& c) { c.send(head("Content-Length: -5\r\n") + body); },
       "error: Weird server reply"},
      {"closed in the middle of a chunk",
       [&](RawServer::Connection& c) { c.send(head("Transfer-Encoding: chunked\r\n") + "100\r\n" + half); },
       "error: Transferred a partial file"},
      {"closed before the last chunk",
       [&](RawServer::Connection& c) {
         char size[16];
         std::snprintf(size, sizeof size, "%zx\r\n", body.size());
         c.send(head("Transfer-Encoding: chunked\r\n") + size + body + "\r\n");
       },
       "error: Transferred a partial file"},
      {"a chunk size beyond 64 bits",
       [&](RawServer::Connection& c) {
         c.send(head("Transfer-Encoding: chunked\r\n") + "fffffffffffffffffffff\r\n" + body);
       },
       "error: Failure when receiving data from the peer"},
      {"an encoding never asked for",
       [&](RawServer::Connection& c) {
         c.send(head("Content-Encoding: br\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
                body);
       },
       "error: Unrecognized or bad HTTP Content or Transfer-Encoding"},
      {"an encoding no one knows",
       [&](RawServer::Connection& c) {
         c.send(
             head("Content-Encoding: x-hostile\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
             body);
       },
       "error: Unrecognized or bad HTTP Content or Transfer-Encoding"},
      {"a body that ends with the connection, cut short",
       [&](RawServer::Connection& c) { c.send(head("Connection: close\r\n") + half); },
       "error: decode response: unexpected end of JSON input"},
      {"closed after the head", [&](RawServer::Connection& c) { c.send(head("Content-Length: 10\r\n")); },
       "error: Transferred a partial file"},
      {"closed without a word", [](RawServer::Connection&) {}, "error: Server returned nothing"},
      {"never a word", [](RawServer::Connection& c) { c.stallForever(); }, "error: Timeout was reached",
       kShort, RawServer::ReadRequest::no},
      {"a body dripping one byte at a time",
       [&](RawServer::Connection& c) {
         c.send(head("Content-Length: " + std::to_string(body.size()) + "\r\n"));
         for (char ch : body) {
           if (!c.stall(40ms) || !c.send(std::string(1, ch))) return;
         }
       },
       "error: Timeout was reached", kShort},
      {"headers without end",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\n");
         while (c.send("X-Filler: " + std::string(1000, 'f') + "\r\n")) {
         }
       },
       "error: Failure when receiving data from the peer", kHeaderFlood},
      {"a header line without end",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 200 OK\r\nX-Long: ");
         while (c.send(std::string(64 * 1024, 'l'))) {
         }
       },
       "error: response header too large", kShort},
      {"a redirect to a Location of 200 KB",
       [](RawServer::Connection& c) {
         c.send("HTTP/1.1 302 Found\r\nLocation: /" + std::string(200000, 'l') + "\r\nContent-Length: 0\r\n\r\n");
       },
       "error: response header too large"},
      {"not HTTP at all", [](RawServer::Connection& c) { c.send("SSH-2.0-OpenSSH_9.2\r\n"); },
       "error: Unsupported protocol"},
      {"a status line without a status",
       [](RawServer::Connection& c) { c.send("HTTP/1.1 \r\nContent-Length: 0\r\n\r\n"); },
       "error: Unsupported protocol"},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.script, c.read);
    const CliRun r = runGuarded({"accounts"}, envFor(server.url()), hooksWithTimeout(c.timeout), c.name);
    EXPECT_TRUE(failsWithOneErrorLine(r, c.needle));
    EXPECT_EQ(server.connections(), 1);
  }
}

TEST(HostileServer, NothingListens) {
  std::string url;
  {
    RawServer gone([](RawServer::Connection&) {});
    url = gone.url();
  }
  const CliRun r = runGuarded({"accounts"}, envFor(url), hooksWithTimeout(kAmple), "nothing listens");
  EXPECT_TRUE(failsWithOneErrorLine(r, "error: Couldn't connect to server"));
}

}  // namespace
}  // namespace parlora::robustness
