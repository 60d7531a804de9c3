// The trace lines of HTTP exchanges: secrets hidden in every form they take,
// header values of Authorization hidden, bodies cut between characters.
#include "client/trace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/encoding.hpp"

namespace parlora::client {
namespace {

struct Lines {
  std::vector<std::string> lines;
  TraceSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(Trace, SecretsAreHiddenInEveryForm) {
  Lines got;
  Trace trace(got.sink());
  trace.addSecret("t<k/n");
  trace.addCredentials("ann", "p@ss");
  const std::string basic = encoding::base64("ann:p@ss");
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"Bearer t<k/n", "Bearer [hidden]"},
      {R"({"note":"t\u003ck/n"})", R"({"note":"[hidden]"})"},
      {"/x?q=t%3Ck%2Fn&r=1", "/x?q=[hidden]&r=1"},
      {"Basic " + basic, "Basic [hidden]"},
      {"p%40ss and p@ss", "[hidden] and [hidden]"},
      {"annex", "[hidden]ex"},
      {"nothing secret", "nothing secret"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace.hidden(c.text, 1024), c.want) << c.text;
}

TEST(Trace, ASecretAtTheCutIsHiddenWholeAndCharactersStayWhole) {
  Trace trace([](std::string_view) {});
  trace.addSecret("SECRET-TOKEN");
  EXPECT_EQ(trace.hidden(std::string(10, 'a') + "SECRET-TOKEN tail", 12), std::string(10, 'a') + "[hidden]");
  EXPECT_EQ(trace.hidden(std::string(10, 'a') + "SECRET-TOKEN", 10), std::string(10, 'a'));
  // "é" is two bytes: a cut at an odd length stays before it.
  EXPECT_EQ(trace.hidden("\u00e9\u00e9\u00e9", 5), "\u00e9\u00e9");
}

TEST(Trace, HeadersHideAuthorizationValues) {
  Lines got;
  Trace trace(got.sink());
  trace.headers("> ",
                "GET /x HTTP/1.1\r\nAuthorization: Bearer abc\r\nproxy-authorization: Basic eHk6eg==\r\n"
                "Accept: application/json\r\n\r\n");
  EXPECT_EQ(got.lines, (std::vector<std::string>{"> GET /x HTTP/1.1", "> Authorization: Bearer [hidden]",
                                                  "> proxy-authorization: Basic [hidden]",
                                                  "> Accept: application/json"}));
}

TEST(Trace, BodiesShowTheirSizeAndFirstKiB) {
  Lines got;
  Trace trace(got.sink());
  trace.body("< ", "", 0);
  trace.body("< ", "{\r\n  \"a\": 1\r\n}", 14);
  const std::string big(3000, 'x');
  trace.body("> ", big, big.size());
  ASSERT_EQ(got.lines.size(), 7u);
  EXPECT_EQ(got.lines[0], "< (no body)");
  EXPECT_EQ(got.lines[1], "< (body: 14 bytes)");
  EXPECT_EQ(got.lines[2], "< {");
  EXPECT_EQ(got.lines[3], "<   \"a\": 1");
  EXPECT_EQ(got.lines[4], "< }");
  EXPECT_EQ(got.lines[5], "> (body: 3000 bytes, the first 1024 shown)");
  EXPECT_EQ(got.lines[6], "> " + std::string(kTracePreviewBytes, 'x'));
}

}  // namespace
}  // namespace parlora::client
