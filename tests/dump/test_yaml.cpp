// The block layout of a written document, and documents read back by the
// YAML readers people use.
#include "dump/yaml.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/json.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::dump::yaml {
namespace {

TEST(YAMLDocument, MappingsSortTheirKeysRecordsKeepFieldOrder) {
  const Node doc = Node::mapping({
      {"b", Node::integer(1)},
      {"a10", Node::text("ten")},
      {"a9", Node::boolean(true)},
      {"rec", Node::record({{"zeta", Node::null()}, {"alpha", Node::text("true")}})},
      {"dup", Node::integer(1)},
      {"dup", Node::integer(2)},
  });
  EXPECT_EQ(WriteYAML(doc),
            "a9: true\n"
            "a10: ten\n"
            "b: 1\n"
            "dup: 2\n"
            "rec:\n"
            "  zeta: null\n"
            "  alpha: \"true\"\n");
}

TEST(YAMLDocument, BlockLayoutOfNestedValues) {
  const Node doc = Node::mapping({
      {"list", Node::sequence({Node::text("a"), Node::mapping({{"w", Node::integer(2)}, {"v", Node::integer(1)}}),
                               Node::sequence({Node::text("n1"), Node::text("n2")}), Node::mapping({}),
                               Node::sequence({}), Node::text("l1\nl2"),
                               Node::mapping({{"deep", Node::sequence({Node::null()})},
                                              {"text", Node::text("p\nq\n")}})})},
      {"empty_list", Node::sequence({})},
      {"empty_map", Node::mapping({})},
      {"nested", Node::mapping({{"inner", Node::mapping({{"k", Node::text("v")}})}})},
  });
  EXPECT_EQ(WriteYAML(doc),
            "empty_list: []\n"
            "empty_map: {}\n"
            "list:\n"
            "  - a\n"
            "  - v: 1\n"
            "    w: 2\n"
            "  - - n1\n"
            "    - n2\n"
            "  - {}\n"
            "  - []\n"
            "  - |-\n"
            "    l1\n"
            "    l2\n"
            "  - deep:\n"
            "      - null\n"
            "    text: |\n"
            "      p\n"
            "      q\n"
            "nested:\n"
            "  inner:\n"
            "    k: v\n");
}

TEST(YAMLDocument, TopLevelValues) {
  EXPECT_EQ(WriteYAML(Node::null()), "null\n");
  EXPECT_EQ(WriteYAML(Node::text("true")), "\"true\"\n");
  EXPECT_EQ(WriteYAML(Node::text("a\nb")), "|-\n  a\n  b\n");
  EXPECT_EQ(WriteYAML(Node::mapping({})), "{}\n");
  EXPECT_EQ(WriteYAML(Node::sequence({})), "[]\n");
  EXPECT_EQ(WriteYAML(Node::sequence({Node::integer(1), Node::text("on")})), "- 1\n- \"on\"\n");
}

TEST(YAMLDocument, KeysAreQuotedLikeTextsAndLongOrMultiLineKeysAreExplicit) {
  const std::string longKey(129, 'k');
  const Node doc = Node::mapping({
      {"true", Node::integer(1)},
      {"", Node::integer(2)},
      {"a: b", Node::integer(3)},
      {"multi\nline", Node::mapping({{"v", Node::integer(1)}, {"y", Node::integer(2)}})},
      {longKey, Node::sequence({Node::integer(1)})},
  });
  EXPECT_EQ(WriteYAML(doc),
            "\"\": 2\n"
            "'a: b': 3\n"
            "? " + longKey + "\n"
            ": - 1\n"
            "? |-\n"
            "  multi\n"
            "  line\n"
            ": v: 1\n"
            "  \"y\": 2\n"
            "\"true\": 1\n");
}

// ---- Reading the output back with the YAML readers people use ----

using namespace std::chrono_literals;

// Debian's own Python, where the readers come from Debian packages
// (python3-yaml with libyaml, python3-ruamel.yaml).
constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kReadersMissing =
    "/usr/bin/python3 with python3-yaml and python3-ruamel.yaml is not installed (scripts/install-deps.sh)";

// Python runs with this process's environment; standard error comes with
// standard output, so that a complaint shows whole.
const testkit::ProcessOptions kPythonOptions = {.envFrom = testkit::EnvFrom::parent,
                                                .stderrTo = testkit::StderrTo::withStdout};

// Looked for once per test program.
bool haveReaders() {
  static const bool have =
      ::access(kPython, X_OK) == 0 &&
      testkit::runProcess({kPython, "-c", "import yaml, ruamel.yaml; yaml.CSafeLoader"}, kPythonOptions, 60s)
              .status == 0;
  return have;
}

// Loads each of `docs` with PyYAML (pure and libyaml, YAML 1.1) and
// ruamel.yaml (safe and round-trip, YAML 1.2) and compares the result with
// the value the JSON text `expected` holds for it; returns the complaints
// (reader, wanted value, what it read or why it failed), or "" when every
// reader agrees on every document.
std::string readBackMismatch(const std::vector<std::string>& docs, const std::vector<std::string>& expected) {
  testkit::TempDir tmp;
  std::string docText;
  std::string wantText = "[";
  for (size_t i = 0; i < docs.size(); ++i) {
    docText += docs[i] + '\x1e';
    wantText += (i > 0 ? "," : "") + expected[i];
  }
  const std::string yamlPath = tmp.write("docs.yml", docText);
  const std::string jsonPath = tmp.write("want.json", wantText + "]");
  // YAML 1.1 needs a dot in floats; the exponent form without one (1e+06)
  // is added to the PyYAML loaders as YAML 1.2 reads it.
  const std::string script = tmp.write("check.py", R"PY(
import json, math, re, sys, yaml
from ruamel.yaml import YAML
float12 = re.compile(r'^[-+]?[0-9]+(\.[0-9]*)?[eE][-+]?[0-9]+$')
class Pure(yaml.SafeLoader):
    pass
class LibYAML(yaml.CSafeLoader):
    pass
for cls in (Pure, LibYAML):
    cls.add_implicit_resolver('tag:yaml.org,2002:float', float12, list('-+0123456789'))
safe, roundTrip = YAML(typ='safe'), YAML(typ='rt')
readers = {
    'PyYAML': lambda text: yaml.load(text, Loader=Pure),
    'PyYAML libyaml': lambda text: yaml.load(text, Loader=LibYAML),
    'ruamel safe': safe.load,
    'ruamel round-trip': roundTrip.load,
}
def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return isinstance(a, bool) and isinstance(b, bool) and a == b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or (math.isnan(a) and math.isnan(b))
    if isinstance(a, str) and isinstance(b, str):
        return str(a) == str(b)
    if isinstance(a, dict) and isinstance(b, dict):
        return set(a.keys()) == set(b.keys()) and all(same(a[k], b[k]) for k in b)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a is None and b is None
docs = open(sys.argv[1], encoding='utf-8').read().split('\x1e')[:-1]
wants = json.load(open(sys.argv[2], encoding='utf-8'))
complaints = 0
for text, want in zip(docs, wants):
    for name, load in readers.items():
        try:
            got = load(text)
            if same(got, want):
                continue
            why = 'reads ' + repr(got)[:300]
        except Exception as e:
            why = 'fails: ' + type(e).__name__ + ' ' + str(e).splitlines()[0]
        complaints += 1
        if complaints <= 20:
            print(name, 'on', repr(want)[:300], why)
sys.exit(1 if complaints else 0)
)PY");
  const testkit::ProcessResult r =
      testkit::runProcess({kPython, script, yamlPath, jsonPath}, kPythonOptions, 300s);
  return r.status == 0 ? "" : (r.out.empty() ? "reader failed" : r.out);
}

// One document of a JSON value: its YAML and the compact JSON it stands for.
std::string readBackMismatch(const json::Value& doc) {
  return readBackMismatch({WriteYAML(Node::fromJSON(doc))}, {*json::toCompact(doc)});
}

// Texts chosen to hit every quoting rule, as values and as keys.
std::vector<std::string> trickyTexts() {
  std::vector<std::string> texts = {
      "", "~", "null", "true", "False", "y", "N", "yes", "on", "OFF", "0", "-1", "007", "08", "1_000", "3.14",
      "1.", ".5", "1e5", "1e999", "99999999999999999999", "0x1F", "0x_", "0o17", "0b1010", ".inf", "-.inf",
      ".nan", "10:30", "09:00", "190:20:30.15", "2024-01-31", "2024-1-5", "2024-01-31T10:00:00Z",
      "2024-01-31 10:00:00", "2024-01-31T10:00:00", "2024-13-45", "+6512345678", "<<", "=", "hello world",
      "key: value", " lead", "trail ", "a #b", "ends:", "-", "- item", "?", ":", "---", "...", "'q'",
      "\"dq\"", "#c", ",", "[x]", "{x}", "&a", "*a", "!tag", "|", ">", "%", "@", "`", "a\tb", "nb\xC2\xA0sp",
      std::string("nul\0x", 5), "\x1B", "\x7F", "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF", "😀 é",
      "a\nb", "a\n", "a\n\n", "\n", "\n\n", " a\nb", "\n\na", "a\n\nb\n", "a\n b", "a\n\tb", "a \nb",
      "a\nb ", "a\r\nb", "- x\n- y", "k: v\n", "#x\n#y", std::string(200, 'z'), "\\", "'", "\"",
      "._", "-.__", "+_", "._e+1", "\tindented\nnext", "\t\n", "\t\tx\ny",
  };
  return texts;
}

TEST(YAMLReadBack, EveryTextReadsBackAsTheSameText) {
  if (!haveReaders()) GTEST_SKIP() << kReadersMissing;
  json::Object asValues;
  json::Object asKeys;
  json::Array inList;
  int i = 0;
  for (const std::string& t : trickyTexts()) {
    asValues.push_back({"v" + std::to_string(i++), json::Value(t)});
    asKeys.push_back({t, json::Value::integer(i)});
    inList.push_back(json::Value(json::Array{json::Value(t), json::Value(json::Object{{t, json::Value(t)}})}));
  }
  json::Value doc(json::Object{{"values", json::Value(asValues)},
                               {"keys", json::Value(asKeys)},
                               {"list", json::Value(inList)}});
  json::normalize(doc);
  EXPECT_EQ(readBackMismatch(doc), "") << WriteYAML(Node::fromJSON(doc));
}

// Every text of up to four characters that numbers, dates and base-60
// values are made of, as a key and as a value, each in a document of its
// own so that a reader failing on one names it.
TEST(YAMLReadBack, ShortNumberLikeTextsReadBackAsTexts) {
  if (!haveReaders()) GTEST_SKIP() << kReadersMissing;
  constexpr std::string_view kChars = "+-._0:e";
  std::vector<std::string> texts = {""};
  for (size_t from = 0; from < texts.size() && texts[from].size() < 4; ++from) {
    for (const char c : kChars) texts.push_back(texts[from] + c);
  }
  std::vector<std::string> docs;
  std::vector<std::string> expected;
  for (const std::string& t : texts) {
    const json::Value doc(json::Object{{t, json::Value(t)}});
    docs.push_back(WriteYAML(Node::fromJSON(doc)));
    expected.push_back(*json::toCompact(doc));
  }
  EXPECT_EQ(readBackMismatch(docs, expected), "");
}

TEST(YAMLReadBack, NumbersFlagsAndNullsKeepTheirTypes) {
  if (!haveReaders()) GTEST_SKIP() << kReadersMissing;
  auto doc = json::parse(R"({"n":[0,-0.0,42,0.25,123456,1e6,1234567.5,1e-5,1e21,-3.5e-300,9007199254740993],
                              "flags":[true,false,null],"nested":{"a":{"b":[[1,[2,{}]],[]]}},"e":{}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(readBackMismatch(*doc), "") << WriteYAML(Node::fromJSON(*doc));
}

TEST(YAMLDocument, NestingAsDeepAsTheJSONReaderAccepts) {
  // Writing and freeing a value nested as deep as a service reply can be.
  Node node = Node::integer(1);
  for (int i = json::kMaxDepth - 1; i > 0; --i) {
    if (i % 2 == 0) {
      Sequence items;
      items.push_back(std::move(node));
      node = Node::sequence(std::move(items));
    } else {
      Entries entries;
      entries.push_back({"k", std::move(node)});
      node = Node::mapping(std::move(entries));
    }
  }
  const std::string out = WriteYAML(node);
  EXPECT_EQ(out.substr(0, 8), "k:\n  - k");
  EXPECT_TRUE(out.ends_with("k: 1\n"));
}

}  // namespace
}  // namespace parlora::dump::yaml
