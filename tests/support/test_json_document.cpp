// Document: the flat reader, its copy as a Value, and parse() over text from
// anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_testing.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json {
namespace {

using testing::compact;
using testing::parsed;

TEST(JsonDocument, KeepsMembersInDocumentOrderWithDuplicates) {
  const Value v = parsed(R"({"b":1,"a":2,"b":3})");
  const Object& obj = v.asObject();
  ASSERT_EQ(obj.size(), 3u);
  EXPECT_EQ(obj[0].key, "b");
  EXPECT_EQ(obj[1].key, "a");
  EXPECT_EQ(obj[2].key, "b");
  EXPECT_EQ(v.find("b")->asDouble(), 3);
  // Writing sorts keys and lets the later duplicate win.
  EXPECT_EQ(compact(v), R"({"a":2,"b":3})");
}

// A Document holds what parse() gives, and writes what the normalized value writes.
void expectDocumentMatchesParse(std::string_view text, const std::string& label) {
  Result<Value> whole = parse(text);
  const buffer::PaddedBuffer padded(text);
  Document doc;
  Status read = doc.read(padded);
  ASSERT_EQ(read.has_value(), whole.has_value()) << label;
  if (!whole) {
    EXPECT_EQ(read.error().text(), whole.error().text()) << label;
    return;
  }
  const Value copy = toValue(doc.root());
  EXPECT_EQ(toCompact(copy).value(), toCompact(*whole).value()) << label;
  normalize(*whole);
  for (Writer::Style style : {Writer::Style::compact, Writer::Style::indented}) {
    std::string fromDocument, fromValue;
    Writer(fromDocument, style).value(doc.root());
    Writer(fromValue, style).value(*whole);
    EXPECT_EQ(fromDocument, fromValue) << label;
  }
}

TEST(JsonDocument, MatchesParseAndWritesKeysInOrder) {
  const std::vector<std::string> cases = {
      R"({"b":1,"a":2,"b":{"d":[true,false,null],"c":-0,"c":"x"}})",
      R"([{"z":"caf\u00e9 <&> \ud834\udd1e","y":"\u2028","x":1.5e300},"tab\there",-1e-7,123456789012345678901])",
      "[\"\xff\xfe\",\"ok \xe2\x82\xac\",\"\xed\xa0\x80\"]",
      R"({"":0,"a":1,"A":2,"aa":3,"a":4})",
      "  [ ]  ", "{}", "\"just text\"", "-0.0", "[1,]", "{\"a\":\"\\u12\"}",
  };
  for (const std::string& text : cases) expectDocumentMatchesParse(text, text.substr(0, 40));
}

TEST(JsonDocument, MatchesParseOnTheSuite) {
  std::string missing;
  const std::vector<testing::SuiteFile> suite = testing::readSuite(missing);
  if (suite.empty()) GTEST_SKIP() << missing;
  for (const auto& [name, text] : suite) expectDocumentMatchesParse(text, name);
}

// Reading again reuses the document; views into the first text are not kept.
TEST(JsonDocument, ReadsAgain) {
  const buffer::PaddedBuffer first(R"({"a":"x\ny","b":[1,2]})");
  const buffer::PaddedBuffer second(R"(["p\tq","r"])");
  Document doc;
  ASSERT_TRUE(doc.read(first));
  ASSERT_TRUE(doc.read(second));
  EXPECT_EQ(compact(toValue(doc.root())), R"(["p\tq","r"])");
  const buffer::PaddedBuffer bad("[1,");
  EXPECT_FALSE(doc.read(bad));
}

// Text that ends where memory ends, the last page before an inaccessible
// one: parse() reads it through a padded copy, so strings of every short
// length read without touching that page.
TEST(JsonDocument, TextAtTheEndOfMemory) {
  const testing::PageBeforeAGuard memory;
  ASSERT_TRUE(memory.ok());
  for (size_t n = 0; n < 40; ++n) {
    for (const std::string tail : {"", "<", "\\n", "\xC3\xA9"}) {
      const std::string text = "[\"" + std::string(n, 'a') + tail + "\"]";
      auto v = parse(memory.put(text));
      ASSERT_TRUE(v) << text;
      const std::string want = tail == "<" ? "[\"" + std::string(n, 'a') + "\\u003c\"]" : text;
      EXPECT_EQ(compact(*v), want);
    }
  }
}

}  // namespace
}  // namespace parlora::json
