// CSV writer: for any list of rows the table reads back, under the usual CSV
// rules, as the header and one record per row whose cells are csvCell of
// the row's values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dump/csv.hpp"
#include "support/json.hpp"

namespace {

using namespace parlora;
using Records = std::vector<std::vector<std::string>>;

Records readCSV(std::string_view s) {
  Records records;
  std::vector<std::string> fields{std::string()};
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' && fields.back().empty()) {
      ++i;
      while (true) {
        if (i >= s.size()) std::abort();
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            fields.back() += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        fields.back() += s[i++];
      }
      if (i < s.size() && s[i] != ',' && s[i] != '\n') std::abort();
      continue;
    }
    ++i;
    if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      records.push_back(std::move(fields));
      fields.assign(1, std::string());
    } else {
      if (c == '"' || c == '\r') std::abort();  // these only stand inside quotes
      fields.back() += c;
    }
  }
  if (fields.size() != 1 || !fields[0].empty()) std::abort();  // the last record ends with \n
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc || !doc->isArray()) return 0;
  std::vector<json::Value> rows = doc->asArray();
  for (json::Value& r : rows) json::normalize(r);
  const std::string table = dump::WriteCSV(rows, {"id", "name", "title"});
  const Records records = readCSV(table);
  if (records.size() != rows.size() + 1) std::abort();
  const std::vector<std::string>& header = records[0];
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string>& rec = records[r + 1];
    if (rec.size() != header.size()) std::abort();
    for (size_t c = 0; c < header.size(); ++c) {
      if (header.size() == 1 && header[0].empty()) break;  // no columns at all
      const json::Value* v = rows[r].find(header[c]);
      const std::string want = v == nullptr ? std::string() : dump::csvCell(*v);
      if (rec[c] != want) std::abort();
    }
  }
  return 0;
}
