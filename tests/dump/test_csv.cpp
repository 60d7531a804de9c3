/*
 * Checks how JSON rows become CSV text: which columns appear and in what order, how one value is
 * rendered, and when a cell is quoted. WriteCSV is tested on rows parsed from JSON literals, and
 * csvCell on single values; the last test joins the two stages.
 */
#include "dump/csv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/json.hpp"

namespace parlora::dump {
namespace {

const std::vector<std::string> kPreferred = {"id",          "name",          "title",       "description",
                                             "status",      "collection_id", "date_created", "date_updated"};

std::vector<json::Value> rowsOf(std::string_view jsonArray) {
  auto parsed = json::parse(jsonArray);
  EXPECT_TRUE(parsed) << jsonArray;
  json::normalize(*parsed);
  return parsed->asArray();
}

TEST(WriteCSV, NoRowsGiveOneEmptyRecord) {
  // No rows leave only the empty header line; a row without keys adds an empty record, hence two
  // newlines.
  EXPECT_EQ(WriteCSV({}, kPreferred), "\n");
  EXPECT_EQ(WriteCSV(rowsOf("[{}]"), kPreferred), "\n\n");
}

TEST(WriteCSV, PreferredColumnsFirstThenTheRestByBytes) {
  // The preferred name is in no row, so it gets no column. Null and missing cells both come out
  // empty.
  EXPECT_EQ(WriteCSV(rowsOf(R"([{"b":1,"a":2,"id":"x"},{"z":null}])"), {"id", "name"}),
            "id,a,b,z\n"
            "x,2,1,\n"
            ",,,\n");
  // A key of a later row becomes a column; a preferred name listed twice
  // counts once; byte order puts upper case and '_' before lower case.
  EXPECT_EQ(WriteCSV(rowsOf(R"([{"status":"ok"},{"name":"n","Zeta":1,"_u":2,"é":3,"b":4}])"),
                     {"name", "status", "name"}),
            "name,status,Zeta,_u,b,é\n"
            ",ok,,,,\n"
            "n,,1,2,4,3\n");
}

TEST(WriteCSV, NonObjectRowsHaveNoKeys) {
  EXPECT_EQ(WriteCSV(rowsOf(R"([{"id":"1"},null,{"id":"2"}])"), kPreferred), "id\n1\n\n2\n");
}

TEST(WriteCSV, QuotesOnlyWhatNeedsQuoting) {
  // White space at the start forces quotes, U+00A0 and U+3000 included, but at the end it does
  // not. A backslash and dot are quoted only when they are the whole cell.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\xC2\xA0nbsp", "\"\xC2\xA0nbsp\""},
      {"\xE3\x80\x80ideo", "\"\xE3\x80\x80ideo\""},
      {"trail ", "trail "},
      {"a\"b", "\"a\"\"b\""},
      {"a,b", "\"a,b\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rlf", "\"cr\rlf\""},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"it's", "it's"},
  };
  for (const auto& [cell, want] : cases) {
    json::Value row(json::Object{{"c", json::Value(cell)}});
    EXPECT_EQ(WriteCSV({row}, {}), "c\n" + want + "\n") << cell;
  }
}

TEST(CsvCell, EveryJSONKind) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it ends in 992. 2^63 is past the
  // signed 64-bit range and gets an exponent, while -2^63 fits and prints in full. 1234567.5 gets
  // an exponent as a cell but not inside an array.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", ""},
      {"true", "true"},
      {"false", "false"},
      {"3", "3"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"2.5", "2.5"},
      {"1e21", "1e+21"},
      {"0.00001", "1e-05"},
      {"0.0001", "0.0001"},
      {"123456.5", "123456.5"},
      {"1234567.5", "1.2345675e+06"},
      {"1e15", "1000000000000000"},
      {"9007199254740993", "9007199254740992"},
      {"9223372036854775808", "9.223372036854776e+18"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"\"text, as is\"", "text, as is"},
      {"[1,\"a\",null]", "[1,\"a\",null]"},
      {"[1234567.5]", "[1234567.5]"},
      {R"({"b":1,"a":"<x>"})", R"({"a":"\u003cx\u003e","b":1})"},
  };
  for (const auto& [text, want] : cases) {
    auto v = json::parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(csvCell(*v), want) << text;
  }
  // JSON has no NaN literal, so the value is built directly.
  EXPECT_EQ(csvCell(json::Value(std::nan(""))), "NaN");
}

TEST(WriteCSV, JSONCellsAreQuotedAfterRendering) {
  // The value is first rendered as JSON, with sorted keys, and then its quotes are doubled.
  EXPECT_EQ(WriteCSV(rowsOf(R"([{"a":[1,"a",null],"o":{"b":1,"a":"<x>"}}])"), {}),
            "a,o\n"
            "\"[1,\"\"a\"\",null]\",\"{\"\"a\"\":\"\"\\u003cx\\u003e\"\",\"\"b\"\":1}\"\n");
}

}  // namespace
}  // namespace parlora::dump
