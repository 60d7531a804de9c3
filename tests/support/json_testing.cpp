#include "json_testing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace parlora::json::testing {

std::string compact(const Value& v) { return toCompact(v).value(); }

Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().text());
  return v ? *v : Value();
}

std::vector<SuiteFile> readSuite(std::string& missing) {
  const std::filesystem::path dir = std::filesystem::path(PARLORA_TESTDATA_DIR) / "json-test-suite/test_parsing";
  std::vector<SuiteFile> files;
  if (!std::filesystem::is_directory(dir)) {
    missing = "the JSON test suite is not there (CMake setting PARLORA_TESTDATA_DIR): " + dir.string();
    return files;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    files.push_back({entry.path().filename().string(), ss.str()});
  }
  return files;
}

}  // namespace parlora::json::testing
