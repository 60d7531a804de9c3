// The writer: string escapes, layout, and strings from anywhere in memory.
#include <gtest/gtest.h>

#include <string>

#include "json_testing.hpp"
#include "support/json.hpp"

namespace parlora::json {
namespace {

using testing::compact;
using testing::parsed;

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string s;
    std::string want;
  };
  const Case cases[] = {
      {"a<b&c>", R"("a\u003cb\u0026c\u003e")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      // C1 controls, U+0080-U+009F (C2 80-C2 9F), such as CSI, ST and OSC;
      // U+00A0 and the letters after it stay; C2 before an ASCII byte is invalid.
      {"a\xC2\x80\xC2\x9B" "1m\xC2\x9C\xC2\x9D\xC2\x9F", R"("a\u0080\u009b1m\u009c\u009d\u009f")"},
      {"\xC2\xA0\xC3\x80\xC2\x7F", "\"\xC2\xA0\xC3\x80\\ufffd\\u007f\""},
      {std::string(20, 'x') + "\x7f" + std::string(20, 'y') + "\xC2\x85",
       "\"" + std::string(20, 'x') + "\\u007f" + std::string(20, 'y') + "\\u0085\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"bad\xFFtext", R"("bad\ufffdtext")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {std::string(37, 'x') + "<" + std::string(20, 'y'),
       "\"" + std::string(37, 'x') + "\\u003c" + std::string(20, 'y') + "\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compact(Value(c.s)), c.want);
    // As a key, the same text; an indented writer puts a blank after the colon.
    Value object;
    object.set(c.s, 1);
    EXPECT_EQ(compact(object), "{" + c.want + ":1}");
    EXPECT_EQ(toIndented(object).value(), "{\n  " + c.want + ": 1\n}");
  }
}

TEST(JsonWriter, IndentedLayout) {
  const Value v = parsed(R"({"z":[],"a":{"y":[1,{"k":null}],"x":{}},"m":"s"})");
  EXPECT_EQ(toIndented(v).value(),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": {},\n"
            "    \"y\": [\n"
            "      1,\n"
            "      {\n"
            "        \"k\": null\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"m\": \"s\",\n"
            "  \"z\": []\n"
            "}");
  EXPECT_EQ(toIndented(Value(Array{})).value(), "[]");
  EXPECT_EQ(compact(v), R"({"a":{"x":{},"y":[1,{"k":null}]},"m":"s","z":[]})");
}

TEST(JsonWriter, RoundTripsDocuments) {
  const char* docs[] = {
      R"([null,true,false,0,-1,1.5,"x",[],{}])",
      R"({"a":{"b":{"c":[1,2,[3,{"d":"\u003c"}]]}}})",
      R"({"":"","\u0000":1})",
      R"(["\u0080\u009b\u007f\u001b"])",
  };
  for (const char* doc : docs) {
    const std::string once = compact(parsed(doc));
    EXPECT_EQ(compact(parsed(once)), once);
  }
  // Escaped controls read back as the characters they stand for.
  EXPECT_EQ(parsed(compact(Value("\xC2\x9B\x7F\xC2\x9D"))).asString(), "\xC2\x9B\x7F\xC2\x9D");
}

// Strings that run up to the last byte before an inaccessible page, of every
// short length and with a byte to escape anywhere or nowhere: the writer
// reads nothing past them.
TEST(JsonWriter, StringsAtTheEndOfMemory) {
  const testing::PageBeforeAGuard memory;
  ASSERT_TRUE(memory.ok());
  for (size_t n = 0; n < 40; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      std::string s(n, 'a');
      std::string want = "\"" + s + "\"";
      if (at < n) {
        s[at] = '>';
        want = "\"" + std::string(at, 'a') + "\\u003e" + std::string(n - at - 1, 'a') + "\"";
      }
      const std::string_view text = memory.put(s);
      std::string out;
      Writer(out, Writer::Style::compact).string(text);
      EXPECT_EQ(out, want) << n << " " << at;
      out.clear();
      Writer w(out, Writer::Style::compact);
      w.beginObject();
      w.key(text);
      w.null();
      w.endObject();
      EXPECT_EQ(out, "{" + want + ":null}") << n << " " << at;
    }
  }
}

}  // namespace
}  // namespace parlora::json
