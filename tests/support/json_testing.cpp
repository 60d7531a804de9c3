/*
 * Helpers for JSON tests: they parse and print values, load a folder of test files into memory,
 * and place text so that reading one byte past its end faults. The last needs two adjacent pages,
 * the second without access, which Windows and POSIX set up differently before the shared put(). A
 * failed setup is recorded as a test failure and does not throw.
 */
#include "json_testing.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstring>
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
    missing = "the public JSON parsing test suite (its test_parsing folder of y_, n_ and i_ files) is not in " +
              dir.string() + "; configure with -DPARLORA_TESTDATA_DIR=FOLDER, the folder holding json-test-suite/";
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

#ifdef _WIN32
PageBeforeAGuard::PageBeforeAGuard() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  page_ = info.dwPageSize;
  mem_ = ::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mem_ == nullptr) {
    ADD_FAILURE() << "VirtualAlloc: error " << ::GetLastError();
    return;
  }
  char* guard = static_cast<char*>(mem_) + page_;
  // VirtualProtect fails without a place to store the old protection, though nothing here reads
  // it.
  DWORD before = 0;
  if (!::VirtualProtect(guard, page_, PAGE_NOACCESS, &before)) {
    ADD_FAILURE() << "VirtualProtect: error " << ::GetLastError();
    return;
  }
  end_ = guard;
}

PageBeforeAGuard::~PageBeforeAGuard() {
  // MEM_RELEASE frees the whole reservation and requires a size of 0.
  if (mem_ != nullptr) ::VirtualFree(mem_, 0, MEM_RELEASE);
}
#else
PageBeforeAGuard::PageBeforeAGuard() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
  mem_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem_ == MAP_FAILED) {
    // MAP_FAILED is not null, so without this the destructor would try to unmap an address that
    // was never mapped.
    mem_ = nullptr;
    ADD_FAILURE() << "mmap: " << std::strerror(errno);
    return;
  }
  char* guard = static_cast<char*>(mem_) + page_;
  if (mprotect(guard, page_, PROT_NONE) != 0) {
    ADD_FAILURE() << "mprotect: " << std::strerror(errno);
    return;
  }
  end_ = guard;
}

PageBeforeAGuard::~PageBeforeAGuard() {
  if (mem_ != nullptr) munmap(mem_, 2 * page_);
}
#endif

// The text must fit in one page. With pages of 4096 bytes, 10 bytes go to offset 4086 and end
// right at the guard. Each call writes up to the same end, so a view from an earlier call does not
// keep its text.
std::string_view PageBeforeAGuard::put(std::string_view text) const {
  char* start = end_ - text.size();
  std::memcpy(start, text.data(), text.size());
  return {start, text.size()};
}

}  // namespace parlora::json::testing
