// The steps of `parlora records` on a 20 MiB response, in process: reading
// the envelope, decoding its data into DataRecords, writing them indented.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/records.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace {

using namespace parlora;
using namespace parlora::client;

std::string record(int i) {
  const std::string n = std::to_string(i);
  return R"({"id":"0000)" + std::to_string(10000000 + i) + R"(-0000-0000-0000-000000000000",)"
         R"("collection_id":"0000c011-0000-0000-0000-000000000000","name":"customer-)" + n +
         R"(","title":"Café customer )" + n +
         R"(","description":"Wants a seasonal single origin for filter; call after 6pm <weekdays> & Sat.",)"
         R"("status":"active","data":{"company":"Customer )" + n + R"( Pte Ltd","contact_email":"orders)" + n +
         R"(@example.com","monthly_kg":)" + std::to_string(i % 500) + R"(.25,"stage":"trial",)"
         R"("tags":["wholesale","filter","espresso"],"notes":null},)"
         R"("date_created":"2024-03-01T10:00:00Z","date_updated":"2024-05-02T08:30:00Z"})";
}

// A records-list response of at least `bytes`.
std::string response(size_t bytes) {
  std::string doc = R"({"success":true,"data":[)";
  for (int i = 0; doc.size() < bytes; ++i) {
    if (i > 0) doc += ',';
    doc += record(i);
  }
  return doc + R"(],"meta":{"pagesize":100}})";
}

// Padded for the reader, as the HTTP layer receives a response body.
const buffer::PaddedBuffer& document() {
  static const buffer::PaddedBuffer doc(response(20 << 20));
  return doc;
}

const json::Value& dataOf(const json::Value& envelope) { return *envelope.find("data"); }

void BM_DataRecords_Parse(benchmark::State& state) {
  const buffer::PaddedBuffer& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_DataRecords_Decode(benchmark::State& state) {
  const json::Value parsed = json::parse(document()).value();
  for (auto _ : state) {
    std::vector<DataRecord> records;
    if (!decode(dataOf(parsed), records)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

void BM_DataRecords_WriteIndented(benchmark::State& state) {
  std::vector<DataRecord> records;
  if (!decode(dataOf(json::parse(document()).value()), records)) state.SkipWithError("decode failed");
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = encode(records, json::Writer::Style::indented);
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Parse, decode and write, as the command does between the body and stdout.
// The allocator keeps its default settings, so freed memory goes back to the
// system and page faults count as they do in the process.
void BM_DataRecords_Command(benchmark::State& state) {
  const buffer::PaddedBuffer& doc = document();
  for (auto _ : state) {
    auto parsed = json::parse(doc);
    std::vector<DataRecord> records;
    if (!parsed || !decode(dataOf(*parsed), records)) state.SkipWithError("decode failed");
    auto text = encode(records, json::Writer::Style::indented);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}

BENCHMARK(BM_DataRecords_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataRecords_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataRecords_WriteIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataRecords_Command)->Unit(benchmark::kMillisecond);

}  // namespace
