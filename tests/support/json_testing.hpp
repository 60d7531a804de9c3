// Helpers of the JSON test files: texts of values, values of texts, and the
// public JSON parsing suite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace parlora::json::testing {

// The compact text of a value that can be written.
std::string compact(const Value& v);
// The value of a text that must read (a test failure otherwise, and null).
Value parsed(std::string_view text);

// The files of the public JSON parsing suite, name and text; empty when the
// suite is not there, and `missing` then says where it was looked for.
struct SuiteFile {
  std::string name;
  std::string text;
};
std::vector<SuiteFile> readSuite(std::string& missing);

}  // namespace parlora::json::testing
