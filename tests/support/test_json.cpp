/*
 * Checks reading, writing, normalizing and streaming of JSON, with tables that pair an input with
 * its expected text or fault. parse() then serves as the yardstick for the two other readers:
 * streamed() rebuilds a value through StreamReader for expectStreamMatchesParse(), and
 * expectDocumentMatchesParse() does the comparison for Document. Both helpers run over handwritten
 * cases and over the files that readSuite() loads; the tests that need those files are skipped
 * when there are none.
 */
#include "support/json.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace parlora::json {
namespace {

std::string compact(const Value& v) { return toCompact(v).value(); }

// A fault is recorded without ending the test, and a default Value comes back, so the caller runs
// on. Later failures in the same test may just follow from the first one.
Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().text());
  return v ? *v : Value();
}

TEST(JsonRead, KeepsMembersInDocumentOrderWithDuplicates) {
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

TEST(JsonRead, IntegersOnlyFromPlainTokensWithinInt64) {
  struct Case {
    const char* text;
    bool isInteger;
    int64_t integer;
    double value;
  };
  // A token with no fraction or exponent that fits int64 carries an exact integer beside its
  // double. 9007199254740993 is 2^53 + 1, which no double holds, so the integer keeps the final 3
  // while the double is 9007199254740992. 9223372036854775808 is one above INT64_MAX and stays a
  // double only. 1E-400 underflows to 0 without a fault.
  const Case cases[] = {
      {"42", true, 42, 42},
      {"-0", true, 0, 0},
      {"9223372036854775807", true, INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", true, INT64_MIN, -9223372036854775808.0},
      {"9223372036854775808", false, 0, 9223372036854775808.0},
      {"1.0", false, 0, 1},
      {"1e2", false, 0, 100},
      {"1E-400", false, 0, 0},
      {"9007199254740993", true, 9007199254740993, 9007199254740992.0},
  };
  for (const Case& c : cases) {
    const Value v = parsed(c.text);
    ASSERT_TRUE(v.isNumber()) << c.text;
    EXPECT_EQ(v.asNumber().isInteger, c.isInteger) << c.text;
    if (c.isInteger) {
      EXPECT_EQ(v.asNumber().integer, c.integer) << c.text;
    }
    EXPECT_EQ(v.asDouble(), c.value) << c.text;
  }
}

TEST(JsonRead, Rejections) {
  const std::map<std::string, std::string> cases = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"{bad", "invalid character 'b' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":1} {\"b\":2}", "invalid character '{' after top-level value"},
      {"1e400", "number 1e400 is out of range"},
      {"-1e400", "number -1e400 is out of range"},
      {"\xEF\xBB\xBF{}", "invalid character '\\ufeff' looking for beginning of value"},
      {"\xC2\xA0{}", "invalid character '\\u00a0' looking for beginning of value"},
      {"[01]", "invalid character '1' after array element"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"tru", "unexpected end of JSON input"},
      {"\f1", "invalid character '\\f' looking for beginning of value"},
  };
  for (const auto& [text, message] : cases) {
    auto v = parse(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error().text(), message) << text;
  }
}

TEST(JsonRead, StringsDecodeEscapesAndReplaceInvalidText) {
  const std::map<std::string, std::string> cases = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud834\udd1e")", "\xF0\x9D\x84\x9E"},
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udd1e\ud834")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parsed(text).asString(), want) << text;
}

TEST(JsonRead, DepthLimitIsAnOrdinaryError) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto v = parse(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), "exceeded max depth");
  // The deepest accepted document reads, writes back and is freed.
  const std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  auto deepest = parse(ok);
  ASSERT_TRUE(deepest.has_value());
  EXPECT_EQ(toCompact(*deepest).value(), ok);
}

TEST(JsonWrite, NumbersUseShortestRoundTripForm) {
  // The rows mark where notation switches: 1e20 and 1e-6 are written out, 1e21 and 1e-7 get an
  // exponent. Digits are the fewest that read back as the same double, so 1.2345678901234568e20
  // shows its 17 digits and then four zeros to fill 21 places.
  const std::map<double, std::string> cases = {
      {0, "0"},          {-0.0, "-0"},         {42, "42"},        {2.5, "2.5"},
      {0.1, "0.1"},      {1e20, "100000000000000000000"},         {1e21, "1e+21"},
      {1.5e300, "1.5e+300"}, {1e-6, "0.000001"}, {1e-7, "1e-7"},  {-1.25e-10, "-1.25e-10"},
      {9007199254740993.0, "9007199254740992"}, {123456789.125, "123456789.125"},
      // Past 2^53 plain notation pads the shortest digits with zeros.
      {1.2345678901234568e20, "123456789012345680000"}, {-1.2345678901234568e20, "-123456789012345680000"},
      {1152921504606846977.0, "1152921504606847000"},   {9223372036854775808.0, "9223372036854776000"},
      {9007199254740994.0, "9007199254740994"},         {9.999999999999999e20, "999999999999999900000"},
      {2251799813685248.5, "2251799813685248.5"},       {1.2345678901234568e-5, "0.000012345678901234568"},
  };
  for (const auto& [d, want] : cases) {
    EXPECT_EQ(compact(Value(d)), want) << want;
    EXPECT_EQ(parsed(want).asDouble(), d) << want;
  }
  // Integer tokens in free JSON print as their double; integer fields keep their digits.
  EXPECT_EQ(compact(parsed("[1152921504606846977,-9223372036854775807]")),
            "[1152921504606847000,-9223372036854776000]");
  // The token is 2^60 + 1. Its double is 2^60, whose shortest digits 1152921504606847 were padded
  // to end in 000 above; integer() formats the int64 itself, so the final 977 survives.
  std::string digits;
  Writer(digits, Writer::Style::Compact).integer(1152921504606846977);
  EXPECT_EQ(digits, "1152921504606846977");
  // The token -0 reads as an integer equal to 0, yet it is written from its double, which keeps
  // the sign, so all three forms come out alike.
  EXPECT_EQ(compact(parsed("[-0,-0.0,-0e40]")), "[-0,-0,-0]");
  EXPECT_FALSE(toCompact(Value(std::nan(""))).has_value());
  EXPECT_FALSE(toCompact(Value(Array{Value(HUGE_VAL)})).has_value());
}

TEST(JsonWrite, StringEscapes) {
  const std::map<std::string, std::string> cases = {
      {"a<b&c>", R"("a\u003cb\u0026c\u003e")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("\0", 1), R"("\u0000")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"bad\xFFtext", R"("bad\ufffdtext")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(compact(Value(s)), want);
}

TEST(JsonWrite, IndentedLayout) {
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

TEST(JsonWrite, RoundTripsDocuments) {
  const char* docs[] = {
      R"([null,true,false,0,-1,1.5,"x",[],{}])",
      R"({"a":{"b":{"c":[1,2,[3,{"d":"\u003c"}]]}}})",
      R"({"":"","\u0000":1})",
  };
  // The first writing may differ from the document, since it sorts keys and picks its own escapes.
  // What must hold is that its result, read and written again, no longer changes.
  for (const char* doc : docs) {
    const std::string once = compact(parsed(doc));
    EXPECT_EQ(compact(parsed(once)), once);
  }
}

TEST(JsonValue, NormalizeSortsAndKeepsLastDuplicate) {
  Value v = parsed(R"({"b":{"y":1,"x":2},"a":1,"b":{"z":3}})");
  // The later b replaces the earlier one whole; the members are not merged, so x and y are gone
  // and only z remains.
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
  // For n = 5 the text is k1004 down to k1000, then k1001 again with "last". The expected text
  // runs k1000 to k1004 with "last" at k1001, so the place comes from sorting and the value from
  // the later duplicate.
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
    Document doc;
    ASSERT_TRUE(doc.read(text));
    std::string fromDocument;
    // The document is passed as read, with no normalizing step: sorting and dropping duplicates is
    // the Writer's work here.
    Writer(fromDocument, Writer::Style::Compact).value(doc.root());
    EXPECT_EQ(fromDocument, want) << n;
  }
}

// The files of the public JSON parsing suite, name and text; empty when the
// suite is not there, and `missing` then says where it was looked for.
struct SuiteFile {
  std::string name;
  std::string text;
};
std::vector<SuiteFile> readSuite(std::string& missing) {
  const std::filesystem::path dir = std::filesystem::path(PARLORA_TESTDATA_DIR) / "json-test-suite/test_parsing";
  std::vector<SuiteFile> files;
  if (!std::filesystem::is_directory(dir)) {
    missing = "the public JSON parsing test suite (its test_parsing folder of y_, n_ and i_ files) is not in " +
              dir.string() + "; configure with -DPARLORA_TESTDATA_DIR=FOLDER, the folder holding json-test-suite/";
    return files;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode hands the parser the exact bytes. An empty file sets a fail flag on the string
    // stream when nothing is inserted, but str() still gives the empty text that is wanted.
    std::ifstream f(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    files.push_back({entry.path().filename().string(), ss.str()});
  }
  return files;
}

// The public JSON parsing suite: y_ accepted, n_ rejected, i_ as our rules say.
TEST(JsonSuite, EveryFileMatchesItsExpectation) {
  std::string missing;
  const std::vector<SuiteFile> suite = readSuite(missing);
  if (suite.empty()) GTEST_SKIP() << missing;
  // Implementation-defined files that our reader rejects: numbers beyond the
  // double range, UTF-16 text, and a byte-order mark.
  const std::set<std::string> rejectedI = {
      "i_number_huge_exp.json",          "i_number_neg_int_huge_exp.json",
      "i_number_pos_double_huge_exp.json", "i_number_real_neg_overflow.json",
      "i_number_real_pos_overflow.json", "i_string_UTF-16LE_with_BOM.json",
      "i_string_utf16BE_no_BOM.json",    "i_string_utf16LE_no_BOM.json",
      "i_structure_UTF-8_BOM_empty_object.json",
  };
  int files = 0;
  for (const auto& [name, text] : suite) {
    const bool accepted = parse(text).has_value();
    ++files;
    switch (name[0]) {
      case 'y': EXPECT_TRUE(accepted) << name; break;
      case 'n': EXPECT_FALSE(accepted) << name; break;
      // An i_ file counts as one to accept unless it is listed above, so a new file that the
      // reader rejects fails here until its name is added.
      case 'i': EXPECT_EQ(accepted, !rejectedI.contains(name)) << name; break;
      default: break;
    }
  }
  // Guards against a partly copied suite, which would otherwise pass with few files checked.
  EXPECT_GT(files, 300);
}

// Rebuilds the document with a StreamReader: containers down to `maxDepth`
// are entered and walked member by member, deeper values read whole.
Result<Value> streamed(StreamReader& r, int depth, int maxDepth) {
  Result<char> c = r.peek();
  if (!c) return fail(c.error());
  // depth counts the containers already entered around this value. With maxDepth 1, {"a":[1]} is
  // entered, but its array is met at depth 1 and read whole by value(). Scalars are read whole at
  // any depth.
  if ((*c != '{' && *c != '[') || depth >= maxDepth) return r.value();
  if (Status s = r.enter(); !s) return fail(s.error());
  if (*c == '{') {
    Object obj;
    while (true) {
      Result<std::optional<std::string>> key = r.nextKey();
      if (!key) return fail(key.error());
      // A result without a key marks the end of the object and is no fault; the outer check has
      // already dealt with faults.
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
  for (int maxDepth : {1, 2, 3}) {
    StreamReader r(text);
    Result<Value> v = streamed(r, 0, maxDepth);
    // parse() also refuses text after the value, so the reader must be asked for it through end().
    // Its fault is folded into v, and a reading fault that came first is kept.
    if (v) {
      if (Status s = r.end(); !s) v = fail(s.error());
    }
    // The branches below take a value or an error from both results, which is valid only when they
    // agree. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(v.has_value(), whole.has_value()) << label << " depth " << maxDepth;
    if (whole) {
      EXPECT_EQ(toCompact(*v).value(), toCompact(*whole).value()) << label;
    } else {
      EXPECT_EQ(v.error().text(), whole.error().text()) << label << " depth " << maxDepth;
    }
  }
  // Skipping the value finds the same faults as reading it.
  StreamReader r(text);
  Status skipped = r.skip();
  if (skipped) skipped = r.end();
  ASSERT_EQ(skipped.has_value(), whole.has_value()) << label << " skipped";
  if (!whole) {
    EXPECT_EQ(skipped.error().text(), whole.error().text()) << label << " skipped";
  }
}

// A Document holds what parse() gives, and writes what the normalized value writes.
void expectDocumentMatchesParse(std::string_view text, const std::string& label) {
  Result<Value> whole = parse(text);
  Document doc;
  Status read = doc.read(text);
  ASSERT_EQ(read.has_value(), whole.has_value()) << label;
  if (!whole) {
    EXPECT_EQ(read.error().text(), whole.error().text()) << label;
    return;
  }
  const Value copy = toValue(doc.root());
  EXPECT_EQ(toCompact(copy).value(), toCompact(*whole).value()) << label;
  // Writer sorts a document by itself, so the value is brought into the same order first. Both
  // styles are then compared byte for byte, duplicates included.
  normalize(*whole);
  for (Writer::Style style : {Writer::Style::Compact, Writer::Style::Indented}) {
    std::string fromDocument, fromValue;
    Writer(fromDocument, style).value(doc.root());
    Writer(fromValue, style).value(*whole);
    EXPECT_EQ(fromDocument, fromValue) << label;
  }
}

TEST(JsonStreamReader, MatchesParse) {
  const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  const std::string tooDeep = "[" + deep + "]";
  // The last row is an object around an array that already uses the full depth, so the object's
  // own level must count and the text is refused.
  const std::vector<std::string> cases = {
      "", " ", "{}", "[]", " { } ", "{\"a\":1,\"a\":[1,{\"b\":null}]}", "[1,[2,[3]],{\"x\":\"y\"}]",
      "{\"a\" 1}", "{\"a\":1 \"b\":2}", "{,}", "{\"a\":1,}", "[1,]", "[,1]", "[1 2]", "[1,2", "{\"a\":",
      "{\"a\":1} x", "[1] [2]", "{1:2}", "{\"a\":[1,2}", "[\"\\x\"]", "{\"data\":[{\"id\":\"\xff\"}]}",
      deep, tooDeep, "{\"a\":" + deep + "}",
  };
  // The label is cut to 40 characters so that a failure on the deep rows does not print the whole
  // nesting.
  for (const std::string& text : cases) expectStreamMatchesParse(text, text.substr(0, 40));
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
  const std::vector<SuiteFile> suite = readSuite(missing);
  if (suite.empty()) GTEST_SKIP() << missing;
  for (const auto& [name, text] : suite) expectDocumentMatchesParse(text, name);
}

// Text that ends where memory ends: the last page before an inaccessible one.
// Strings of every short length read and write without touching it.
TEST(JsonDocument, TextAtTheEndOfMemory) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  // With no access to the second page, a read of even one byte past the text stops the process
  // instead of passing unnoticed.
  ASSERT_EQ(mprotect(static_cast<char*>(mem) + page, page, PROT_NONE), 0);
  char* end = static_cast<char*>(mem) + page;
  for (size_t n = 0; n < 40; ++n) {
    for (const std::string tail : {"", "<", "\\n"}) {
      const std::string text = "[\"" + std::string(n, 'a') + tail + "\"]";
      // The closing bracket lands on the last readable byte. The start therefore moves with n,
      // which also varies the alignment of the string.
      char* start = end - text.size();
      std::memcpy(start, text.data(), text.size());
      Document doc;
      ASSERT_TRUE(doc.read(std::string_view(start, text.size())));
      std::string out;
      Writer(out, Writer::Style::Compact).value(doc.root());
      const std::string want = tail == "<" ? "[\"" + std::string(n, 'a') + "\\u003c\"]" : text;
      EXPECT_EQ(out, want);
      // The writer reads a string that runs up to the last byte.
      std::memset(end - n, 'a', n);
      out.clear();
      // With n = 0 the view is empty and starts on the inaccessible page itself, so not one byte
      // may be read. The fill overwrote the text that doc was read from, which is why doc is
      // written and compared before it.
      Writer(out, Writer::Style::Compact).string(std::string_view(end - n, n));
      EXPECT_EQ(out, "\"" + std::string(n, 'a') + "\"");
    }
  }
  munmap(mem, 2 * page);
}

TEST(JsonStreamReader, MatchesParseOnTheSuite) {
  std::string missing;
  const std::vector<SuiteFile> suite = readSuite(missing);
  if (suite.empty()) GTEST_SKIP() << missing;
  for (const auto& [name, text] : suite) expectStreamMatchesParse(text, name);
}

// Entering containers one at a time reaches exactly kMaxDepth levels, as
// parse() does; one level more is refused, whether it is entered or read
// whole below the levels entered.
TEST(JsonStreamReader, EntersUpToTheDepthLimit) {
  const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  const std::string tooDeep = "[" + deep + "]";
  // The three counts reach the limit by different ways. With kMaxDepth - 1 the innermost array of
  // the fitting text is read whole, and with kMaxDepth all are entered. For the text one level
  // deeper, the first two counts leave the excess to value(), which must add the levels already
  // entered; with kMaxDepth + 1 it is enter() that refuses.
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

}  // namespace
}  // namespace parlora::json
