// Value, the owned tree of free JSON, and the key order of normalize() and
// the writer.
#include <gtest/gtest.h>

#include <string>

#include "json_testing.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json {
namespace {

using testing::compact;
using testing::parsed;

TEST(JsonValue, NormalizeSortsAndKeepsLastDuplicate) {
  Value v = parsed(R"({"b":{"y":1,"x":2},"a":1,"b":{"z":3}})");
  normalize(v);
  ASSERT_EQ(v.asObject().size(), 2u);
  EXPECT_EQ(v.asObject()[0].key, "a");
  EXPECT_EQ(compact(*v.find("b")), R"({"z":3})");
  Value built;
  built.set("b", 1);
  built.set("a", "x");
  built.set("b", 2);
  EXPECT_EQ(compact(built), R"({"a":"x","b":2})");
}

// Objects small and large (sorted by different means), keys in falling
// order with a duplicate: written in rising order, the later duplicate kept,
// from a normalized Value and from a Document alike.
TEST(JsonValue, WideObjectsSortAndKeepLastDuplicate) {
  for (int n : {5, 40, 300}) {
    const auto key = [](int i) { return "k" + std::to_string(1000 + i); };  // equal lengths: text order is number order
    std::string text = "{";
    for (int i = n - 1; i >= 0; --i) text += '"' + key(i) + "\":" + std::to_string(i) + ',';
    text += '"' + key(1) + "\":\"last\"}";
    std::string want = "{";
    for (int i = 0; i < n; ++i) {
      want += '"' + key(i) + "\":" + (i == 1 ? std::string("\"last\"") : std::to_string(i));
      want += i + 1 < n ? "," : "}";
    }
    Value v = parsed(text);
    normalize(v);
    EXPECT_EQ(compact(v), want) << n;
    const buffer::PaddedBuffer padded(text);
    Document doc;
    ASSERT_TRUE(doc.read(padded));
    std::string fromDocument;
    Writer(fromDocument, Writer::Style::compact).value(doc.root());
    EXPECT_EQ(fromDocument, want) << n;
  }
}

// Keys compare as unsigned bytes: non-ASCII after ASCII, whatever the
// platform's char.
TEST(JsonValue, KeysInByteOrder) {
  Value v = parsed("{\"\xC3\xA9\":1,\"z\":2,\"\":3,\"\x7F\":4,\"a\xC3\xA9\":5,\"a\x7F\":6}");
  // Sorted by the raw bytes; DEL is written escaped.
  const std::string want = "{\"\":3,\"a\\u007f\":6,\"a\xC3\xA9\":5,\"z\":2,\"\\u007f\":4,\"\xC3\xA9\":1}";
  EXPECT_EQ(compact(v), want);
  normalize(v);
  EXPECT_EQ(compact(v), want);
  EXPECT_EQ(v.asObject()[1].key, "a\x7F");
}

}  // namespace
}  // namespace parlora::json
