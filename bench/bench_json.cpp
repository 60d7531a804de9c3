// Reading and writing a 20 MB JSON document shaped like a large records list,
// beside RapidJSON and nlohmann-json doing the same on the same document in
// the same process, so that their ratios hold whatever the machine's speed.
// Every row counts the input document's bytes, so rates compare as times.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace {

using namespace parlora;

std::string makeDocument(size_t targetBytes) {
  std::string doc = R"({"success":true,"data":[)";
  for (int i = 0; doc.size() < targetBytes; ++i) {
    if (i > 0) doc += ',';
    const std::string n = std::to_string(i);
    doc += R"({"id":"rec-)" + n + R"(","name":"Customer )" + n +
           R"(","title":"Lead from the spring campaign","status":"active","score":)" + std::to_string(i % 1000) +
           R"(.25,"amount":)" + n + R"(,"tags":["vip","newsletter","caf\u00e9"],"data":{"phone":"+6591234)" + n +
           R"(","notes":"Called twice; prefers WhatsApp <after 6pm> & weekends","active":true,"ratio":0.000123}})";
  }
  doc += R"(],"meta":{"pagesize":100}})";
  return doc;
}

// Freed memory stays with the process between iterations, so the figures
// measure the readers and writers rather than the kernel handing out pages.
const bool kKeepHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

const std::string& document() {
  static const std::string doc = makeDocument(20 << 20);
  return doc;
}

// The same text padded for our reader, as the HTTP layer receives a body.
const buffer::PaddedBuffer& paddedDocument() {
  static const buffer::PaddedBuffer doc(document());
  return doc;
}

// The fastest repetition beside the median: on a shared machine noise only
// ever adds time, so the least of interleaved repetitions is the steadiest
// figure to take a ratio of.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void countDocument(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

// ---- reading

// The reader: a new Document each time, as RapidJSON's rows make one.
void BM_JsonRead(benchmark::State& state) {
  const buffer::PaddedBuffer& doc = paddedDocument();
  for (auto _ : state) {
    json::Document d;
    if (!d.read(doc)) state.SkipWithError("the reader refused the document");
    benchmark::DoNotOptimize(d);
  }
  countDocument(state);
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The reader and an owned json::Value of the whole document (json::parse).
void BM_JsonReadValue(benchmark::State& state) {
  const buffer::PaddedBuffer& doc = paddedDocument();
  for (auto _ : state) {
    auto v = json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  countDocument(state);
}
BENCHMARK(BM_JsonReadValue)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// What our reader does: every double correctly rounded, UTF-8 checked.
constexpr unsigned kRapidFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;

void BM_RapidJsonRead(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<kRapidFlags>(doc.data(), doc.size());
    if (d.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    benchmark::DoNotOptimize(d);
  }
  countDocument(state);
}
BENCHMARK(BM_RapidJsonRead)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_NlohmannRead(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  countDocument(state);
}
BENCHMARK(BM_NlohmannRead)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---- writing
//
// Each writer writes one tree made when the program starts, in a heap that
// nothing has churned yet, as a command's result is: a tree of many small
// allocations made again between interleaved repetitions would lie wherever
// the other rows left holes, and its writer would time the scatter.

const json::Value& valueTree() {
  static const json::Value v = [] {
    json::Value t = json::parse(paddedDocument()).value();
    json::normalize(t);  // as decoded free JSON is
    return t;
  }();
  return v;
}

const json::Document& documentTree() {
  static const json::Document d = [] {
    json::Document t;
    if (!t.read(paddedDocument())) std::abort();
    return t;
  }();
  return d;
}

const rapidjson::Document& rapidTree() {
  static const rapidjson::Document d = [] {
    rapidjson::Document t;
    t.Parse<kRapidFlags>(document().data(), document().size());
    return t;
  }();
  return d;
}

const nlohmann::json& nlohmannTree() {
  static const nlohmann::json v = nlohmann::json::parse(document());
  return v;
}

// One output buffer per library, grown and touched once when the program
// starts: the rows then time the writing, not the growth of a 20 MB buffer
// from nothing (which std::string does by copying and realloc by remapping).
std::string& ourBuffer() {
  static std::string out;
  return out;
}
rapidjson::StringBuffer& rapidBuffer() {
  static rapidjson::StringBuffer out;
  return out;
}

const bool kTreesMade = [] {
  json::Writer(ourBuffer(), json::Writer::Style::indented).value(valueTree());
  documentTree();
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(rapidBuffer());
  rapidTree().Accept(w);
  nlohmannTree();
  return true;
}();

void BM_JsonWrite(benchmark::State& state, json::Writer::Style style) {
  const json::Value& v = valueTree();
  std::string& out = ourBuffer();
  for (auto _ : state) {
    out.clear();
    json::Writer w(out, style);
    w.value(v);
    benchmark::DoNotOptimize(out.data());
  }
  countDocument(state);
}
BENCHMARK_CAPTURE(BM_JsonWrite, Compact, json::Writer::Style::compact)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_JsonWrite, Indented, json::Writer::Style::indented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// The same text written straight from a Document, keys put in order as written.
void BM_JsonWriteDocument(benchmark::State& state, json::Writer::Style style) {
  const json::Document& d = documentTree();
  std::string& out = ourBuffer();
  for (auto _ : state) {
    out.clear();
    json::Writer w(out, style);
    w.value(d.root());
    benchmark::DoNotOptimize(out.data());
  }
  countDocument(state);
}
BENCHMARK_CAPTURE(BM_JsonWriteDocument, Compact, json::Writer::Style::compact)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_JsonWriteDocument, Indented, json::Writer::Style::indented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

template <class Writer>
void rapidWrite(benchmark::State& state) {
  const rapidjson::Document& d = rapidTree();
  rapidjson::StringBuffer& out = rapidBuffer();
  for (auto _ : state) {
    out.Clear();
    Writer w(out);
    if constexpr (requires { w.SetIndent(' ', 2); }) w.SetIndent(' ', 2);
    d.Accept(w);
    benchmark::DoNotOptimize(out.GetString());
  }
  countDocument(state);
}
void BM_RapidJsonWrite_Compact(benchmark::State& state) {
  rapidWrite<rapidjson::Writer<rapidjson::StringBuffer>>(state);
}
void BM_RapidJsonWrite_Indented(benchmark::State& state) {
  rapidWrite<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}
BENCHMARK(BM_RapidJsonWrite_Compact)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RapidJsonWrite_Indented)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_NlohmannWrite(benchmark::State& state, int indent) {
  const nlohmann::json& v = nlohmannTree();
  for (auto _ : state) {
    std::string out = v.dump(indent);
    benchmark::DoNotOptimize(out.data());
  }
  countDocument(state);
}
BENCHMARK_CAPTURE(BM_NlohmannWrite, Compact, -1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_NlohmannWrite, Indented, 2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace
