// Reading and writing a 20 MB JSON document shaped like a large records list.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "support/json.hpp"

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
// measure the reader and writer rather than the kernel handing out pages.
const bool kKeepHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

const std::string& document() {
  static const std::string doc = makeDocument(20 << 20);
  return doc;
}

void BM_JsonRead(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state, json::Writer::Style style) {
  json::Value v = json::parse(document()).value();
  json::normalize(v);  // as decoded free JSON is
  size_t bytes = 0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::Writer w(out, style);
    w.value(v);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_JsonWrite, Compact, json::Writer::Style::Compact)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JsonWrite, Indented, json::Writer::Style::Indented)->Unit(benchmark::kMillisecond);

}  // namespace
