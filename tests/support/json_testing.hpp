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

// A page of memory followed by an inaccessible one: text copied so that it
// ends at end() ends where readable memory ends, and a read past it faults.
class PageBeforeAGuard {
 public:
  PageBeforeAGuard();
  ~PageBeforeAGuard();
  PageBeforeAGuard(const PageBeforeAGuard&) = delete;
  PageBeforeAGuard& operator=(const PageBeforeAGuard&) = delete;
  // False when the pages could not be had (the test has failed then).
  bool ok() const { return end_ != nullptr; }
  char* end() const { return end_; }
  // `text` copied to end just before end(); a view of the copy.
  std::string_view put(std::string_view text) const;

 private:
  void* mem_ = nullptr;
  size_t page_ = 0;
  char* end_ = nullptr;
};

}  // namespace parlora::json::testing
