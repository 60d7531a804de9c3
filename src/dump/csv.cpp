/*
 * Builds the CSV text in two passes over the rows. The first gathers the keys of the object rows
 * and fixes the column order; the second looks up each column in each row and renders the value as
 * cell text. Header and rows go through the same record writer, so a key holding a comma is quoted
 * just like a value.
 */
#include "dump/csv.hpp"

#include <cmath>
#include <set>

#include "dump/numbers.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

constexpr double kTwo63 = 9223372036854775808.0;

std::string numberCell(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // The upper bound is exclusive because 2^63 is itself a double but not an int64_t, and casting
  // it would be undefined. So 1e6 gives 1000000 and -0.0 gives 0, while 2^63 goes on to
  // formatShortest.
  if (std::trunc(d) == d && d >= -kTwo63 && d < kTwo63) return std::to_string(static_cast<int64_t>(d));
  return formatShortest(d);
}

bool fieldNeedsQuotes(const std::string& field) {
  // An empty field stays bare, so null, "" and a missing key look alike in the table.
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string::npos) return true;
  const text::CodePoint first = text::decodeCodePoint(field, 0);
  return first.valid && text::isSpace(first.cp);
}

void appendField(std::string& out, const std::string& field) {
  if (!fieldNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendRecord(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    appendField(out, fields[i]);
  }
  out += '\n';
}

std::vector<std::string> chooseColumns(const std::vector<json::Value>& rows,
                                       const std::vector<std::string>& preferred) {
  std::set<std::string> keys;
  for (const json::Value& row : rows) {
    if (!row.isObject()) continue;
    for (const json::Member& m : row.asObject()) keys.insert(m.key);
  }
  std::vector<std::string> columns;
  std::set<std::string> taken;
  for (const std::string& name : preferred) {
    // The second test drops a name repeated in `preferred`. With keys a, b, id and preferred id,
    // name, the columns are id, a, b.
    if (keys.contains(name) && taken.insert(name).second) columns.push_back(name);
  }
  for (const std::string& key : keys) {
    if (!taken.contains(key)) columns.push_back(key);
  }
  return columns;
}

}  // namespace

std::string csvCell(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::null: return "";
    case json::Kind::boolean: return v.asBool() ? "true" : "false";
    case json::Kind::number: return numberCell(v.asDouble());
    case json::Kind::string: return v.asString();
    case json::Kind::array:
    case json::Kind::object: {
      auto compact = json::toCompact(v);
      return compact ? *compact : std::string();
    }
  }
  return "";
}

std::string WriteCSV(const std::vector<json::Value>& rows, const std::vector<std::string>& preferred) {
  const std::vector<std::string> columns = chooseColumns(rows, preferred);
  std::string out;
  appendRecord(out, columns);
  std::vector<std::string> fields(columns.size());
  for (const json::Value& row : rows) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const json::Value* v = row.isObject() ? row.find(columns[c]) : nullptr;
      // Each slot is assigned for each row, so the reused vector carries nothing over from the row
      // before.
      fields[c] = v ? csvCell(*v) : std::string();
    }
    appendRecord(out, fields);
  }
  return out;
}

}  // namespace parlora::dump
