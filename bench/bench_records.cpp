// Decoding and writing a list of 100 large records (agents with their
// functions, schedules with their chats), as the client does for one page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/records.hpp"
#include "support/json.hpp"
#include "support/padded_buffer.hpp"

namespace {

using namespace parlora;
using namespace parlora::client;

// Builds two JSON texts from index numbers and times them through three templates: parse with
// decode, decode alone, and writing back. The texts are made once, on first use, outside the timed
// loops. Each template takes the record list type as T, so agents and schedules run through the
// same code. The decode rows count input bytes and the write rows count output bytes, so their
// rates are not directly comparable. Function 3 of agent 2 gets id "fn-2-3" and points back to its
// agent as "ag-2".
std::string agentFunction(int agent, int f) {
  const std::string id = std::to_string(agent) + "-" + std::to_string(f);
  return R"({"id":"fn-)" + id + R"(","name":"lookup_customer_)" + id +
         R"(","title":"Look up a customer","description":"Finds a customer by phone number or e-mail and returns the account",)"
         R"("schema_definition":{"type":"object","required":["query"],"properties":{"query":{"type":"string",)"
         R"("description":"phone or e-mail"},"limit":{"type":"integer","minimum":1,"maximum":50}}},)"
         R"("handler":"code","handover_to_human":false,"notify_company_email":null,"url":"https://hooks.example.test/)" +
         id + R"(","http_method":"POST","code":"const r = await db.find(args.query);\nreturn r.slice(0, args.limit);",)"
         R"("status":"active","companies":"co-1","sort":)" + std::to_string(f) +
         R"(,"date_created":"2024-03-01T10:00:00Z","date_updated":"2024-05-02T08:30:00Z",)"
         R"("company_agents":[{"id":"ag-)" + std::to_string(agent) + R"(","name":"Support bot"}],"user_created":"u-9"})";
}

// Each agent carries its functions nested inside it, so 100 agents with 5 each hold 500. The \n in
// the raw strings stays a backslash and an n, a JSON escape that the reader has to decode.
std::string agents(int count, int functionsEach) {
  std::string doc = "[";
  for (int a = 0; a < count; ++a) {
    if (a > 0) doc += ',';
    doc += R"({"id":"ag-)" + std::to_string(a) + R"(","name":"Support bot )" + std::to_string(a) +
           R"(","description":"Answers questions about orders, deliveries and returns",)"
           R"("system_instructions":"You are a friendly assistant. Keep answers short.\nNever share internal notes.",)"
           R"("status":"published","enabled":true,"is_default":false,"web_search_enabled":null,"companies":"co-1",)"
           R"("date_created":"2024-03-01T10:00:00Z","date_updated":"2024-05-02T08:30:00Z","model":"m-1",)"
           R"("company_agent_functions":[)";
    for (int f = 0; f < functionsEach; ++f) {
      if (f > 0) doc += ',';
      doc += agentFunction(a, f);
    }
    doc += "]}";
  }
  return doc + "]";
}

// Each schedule has ten chats, so 100 schedules hold 1000. The by_month_day list mixes numbers
// with the string "last", and several fields are null, so decoding covers more than plain strings.
std::string schedules(int count) {
  std::string doc = "[";
  for (int s = 0; s < count; ++s) {
    if (s > 0) doc += ',';
    const std::string n = std::to_string(s);
    doc += R"({"id":"sch-)" + n + R"(","status":"active","content":"Weekly reminder \u2014 your order )" + n +
           R"( is ready","timezone":"Asia/Singapore","schedule_type":"recurring","send_at":null,)"
           R"("send_ats":["2024-06-01T09:00:00Z","2024-06-08T09:00:00Z","2024-06-15T09:00:00Z"],)"
           R"("starts_at":"2024-06-01T09:00:00Z","ends_at":null,"rrule":"FREQ=WEEKLY;BYDAY=MO,WE,FR",)"
           R"("frequency":"weekly","interval":1,"by_day":["MO","WE","FR"],"by_month_day":[1,15,"last"],"count":52,)"
           R"("company":"co-1","chats":[)";
    for (int c = 0; c < 10; ++c) {
      if (c > 0) doc += ',';
      doc += R"({"id":"chat-)" + n + "-" + std::to_string(c) + R"(","name":"Customer )" + std::to_string(c) + R"("})";
    }
    doc += R"(],"chat_bundles":[{"id":"b-1","name":"VIP"}],"date_created":"2024-05-01T00:00:00Z",)"
           R"("date_updated":null})";
  }
  return doc + "]";
}

// Times the full path from text to records. The value tree and the records are made and freed
// inside the loop, so their allocation and release count too.
template <class T>
void decodeText(benchmark::State& state, const std::string& doc) {
  // Padding copies the text once, before timing starts.
  const buffer::PaddedBuffer padded(doc);  // as the HTTP layer receives a body
  for (auto _ : state) {
    json::Value v = json::parse(padded).value();
    T out;
    if (!decode(v, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Parses once and decodes the same const tree in each pass, so the gap to decodeText is roughly
// the cost of parsing and of freeing the tree.
template <class T>
void decodeParsed(benchmark::State& state, const std::string& doc) {
  const json::Value v = json::parse(doc).value();
  for (auto _ : state) {
    // A fresh list for each pass, so no pass reuses records or capacity left by the one before.
    T out;
    if (!decode(v, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Decodes once, untimed, then writes the same records in each pass.
template <class T>
void writeBack(benchmark::State& state, const std::string& doc, json::Writer::Style style) {
  T records;
  if (!decode(json::parse(doc).value(), records)) state.SkipWithError("decode failed");
  size_t bytes = 0;
  std::string out;
  for (auto _ : state) {
    // Clearing normally keeps the string's capacity, so after the first pass the loop times the
    // writing and not the growth of the buffer.
    out.clear();
    json::Writer w(out, style);
    write(w, records);
    // The records do not change, so each pass writes the same number of bytes and the last size
    // can stand for all of them in the total below.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The document is built during the first call, while the benchmark's arguments are evaluated, so
// no timed loop includes it. The reference stays valid until the program exits.
const std::string& agentsDoc() {
  static const std::string doc = agents(100, 5);
  return doc;
}
const std::string& schedulesDoc() {
  static const std::string doc = schedules(100);
  return doc;
}

void BM_Agents_ParseAndDecode(benchmark::State& s) { decodeText<std::vector<Agent>>(s, agentsDoc()); }
void BM_Agents_Decode(benchmark::State& s) { decodeParsed<std::vector<Agent>>(s, agentsDoc()); }
// Indented output has more bytes for the same records, so compare the compact and indented rows by
// time per pass rather than by byte rate.
void BM_Agents_WriteCompact(benchmark::State& s) {
  writeBack<std::vector<Agent>>(s, agentsDoc(), json::Writer::Style::compact);
}
void BM_Agents_WriteIndented(benchmark::State& s) {
  writeBack<std::vector<Agent>>(s, agentsDoc(), json::Writer::Style::indented);
}
void BM_Schedules_ParseAndDecode(benchmark::State& s) { decodeText<std::vector<Schedule>>(s, schedulesDoc()); }
void BM_Schedules_Decode(benchmark::State& s) { decodeParsed<std::vector<Schedule>>(s, schedulesDoc()); }
void BM_Schedules_WriteCompact(benchmark::State& s) {
  writeBack<std::vector<Schedule>>(s, schedulesDoc(), json::Writer::Style::compact);
}

// One pass handles a whole list of 100 records, so the time shown is per list and not per record.
BENCHMARK(BM_Agents_ParseAndDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agents_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agents_WriteCompact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agents_WriteIndented)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Schedules_ParseAndDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Schedules_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Schedules_WriteCompact)->Unit(benchmark::kMicrosecond);

}  // namespace
