// StreamReader: a document a piece at a time, with the values and fault
// texts of parse().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_testing.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json {
namespace {

using testing::compact;

// Rebuilds the document with a StreamReader: containers down to `maxDepth`
// are entered and walked member by member, deeper values read whole.
Result<Value> streamed(StreamReader& r, int depth, int maxDepth) {
  Result<char> c = r.peek();
  if (!c) return fail(c.error());
  if ((*c != '{' && *c != '[') || depth >= maxDepth) return r.value();
  if (Status s = r.enter(); !s) return fail(s.error());
  if (*c == '{') {
    Object obj;
    while (true) {
      Result<std::optional<std::string>> key = r.nextKey();
      if (!key) return fail(key.error());
      if (!*key) return Value(std::move(obj));
      Result<Value> v = streamed(r, depth + 1, maxDepth);
      if (!v) return v;
      obj.push_back(Member{std::move(**key), std::move(*v)});
    }
  }
  Array arr;
  while (true) {
    Result<bool> more = r.nextElement();
    if (!more) return fail(more.error());
    if (!*more) return Value(std::move(arr));
    Result<Value> v = streamed(r, depth + 1, maxDepth);
    if (!v) return v;
    arr.push_back(std::move(*v));
  }
}

// Reading piece by piece gives the value or the fault text of parse().
void expectStreamMatchesParse(std::string_view text, const std::string& label) {
  const Result<Value> whole = parse(text);
  const buffer::PaddedBuffer padded(text);
  for (int maxDepth : {1, 2, 3}) {
    StreamReader r(padded);
    Result<Value> v = streamed(r, 0, maxDepth);
    if (v) {
      if (Status s = r.end(); !s) v = fail(s.error());
    }
    ASSERT_EQ(v.has_value(), whole.has_value()) << label << " depth " << maxDepth;
    if (whole) {
      EXPECT_EQ(compact(*v), compact(*whole)) << label;
    } else {
      EXPECT_EQ(v.error().text(), whole.error().text()) << label << " depth " << maxDepth;
    }
  }
  // Skipping the value finds the same faults as reading it.
  StreamReader r(padded);
  Status skipped = r.skip();
  if (skipped) skipped = r.end();
  ASSERT_EQ(skipped.has_value(), whole.has_value()) << label << " skipped";
  if (!whole) {
    EXPECT_EQ(skipped.error().text(), whole.error().text()) << label << " skipped";
  }
}

TEST(JsonStreamReader, MatchesParse) {
  const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  const std::string tooDeep = "[" + deep + "]";
  const std::vector<std::string> cases = {
      "", " ", "{}", "[]", " { } ", "{\"a\":1,\"a\":[1,{\"b\":null}]}", "[1,[2,[3]],{\"x\":\"y\"}]",
      "{\"a\" 1}", "{\"a\":1 \"b\":2}", "{,}", "{\"a\":1,}", "[1,]", "[,1]", "[1 2]", "[1,2", "{\"a\":",
      "{\"a\":1} x", "[1] [2]", "{1:2}", "{\"a\":[1,2}", "[\"\\x\"]", "{\"data\":[{\"id\":\"\xff\"}]}",
      "{\n\"a\":\n[1,\n2 3]}", deep, tooDeep, "{\"a\":" + deep + "}",
  };
  for (const std::string& text : cases) expectStreamMatchesParse(text, text.substr(0, 40));
}

TEST(JsonStreamReader, MatchesParseOnTheSuite) {
  std::string missing;
  const std::vector<testing::SuiteFile> suite = testing::readSuite(missing);
  if (suite.empty()) GTEST_SKIP() << missing;
  for (const auto& [name, text] : suite) expectStreamMatchesParse(text, name);
}

// Entering containers one at a time reaches exactly kMaxDepth levels, as
// parse() does; one level more is refused, whether it is entered or read
// whole below the levels entered.
TEST(JsonStreamReader, EntersUpToTheDepthLimit) {
  const buffer::PaddedBuffer deep(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']'));
  const buffer::PaddedBuffer tooDeep("[" + std::string(deep.view()) + "]");
  for (int entered : {kMaxDepth - 1, kMaxDepth, kMaxDepth + 1}) {
    StreamReader fits(deep);
    Result<Value> v = streamed(fits, 0, entered);
    ASSERT_TRUE(v) << entered << " entered: " << v.error().text();
    EXPECT_TRUE(fits.end());
    StreamReader over(tooDeep);
    v = streamed(over, 0, entered);
    ASSERT_FALSE(v) << entered << " entered";
    EXPECT_EQ(v.error().text(), "exceeded max depth");
  }
}

// A reader that starts inside the text places its faults in the whole text.
TEST(JsonStreamReader, StartsAtAnOffset) {
  const buffer::PaddedBuffer text("{\"data\":\n[1,\n 2 x]}");
  StreamReader r(text, 8);
  ASSERT_TRUE(r.enter());
  ASSERT_TRUE(r.nextElement().value_or(false));
  EXPECT_EQ(compact(r.value().value()), "1");
  ASSERT_TRUE(r.nextElement().value_or(false));
  EXPECT_EQ(compact(r.value().value()), "2");
  const Result<bool> more = r.nextElement();
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().text(), "invalid character 'x' after array element at line 3, column 4");
}

}  // namespace
}  // namespace parlora::json
