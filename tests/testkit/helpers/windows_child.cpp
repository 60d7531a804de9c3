// A child for the tests of testkit::Process on Windows, where no shell and
// no env(1) can be counted on. Writes through the handles, so no C runtime
// text mode adds a CR.
//   testkit_child env        every environment variable, one line each
//   testkit_child args ...   every argument after "args", one line each
//   testkit_child streams    "1" to standard output, "2" to standard error,
//                            standard input copied to standard output, "3"
//   testkit_child exit N     ends with status N
//   testkit_child sleep S    sleeps S seconds
//   testkit_child lines      "http://127.0.0.1:1", "more", then sleeps 60 s
//   testkit_child partial    "no-line-feed" without a line feed
//   testkit_child grandchild starts "testkit_child sleep 60" with its own
//                            standard streams, prints its process id,
//                            "bye" to standard error, and ends
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/windows/wide.hpp"

namespace {

using parlora::platform::windows::narrow;

void put(DWORD stream, std::string_view text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  const std::wstring_view mode = argv[1];
  if (mode == L"env") {
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) {
      put(STD_OUTPUT_HANDLE, narrow(p) + "\n");
    }
    ::FreeEnvironmentStringsW(block);
  } else if (mode == L"args") {
    for (int i = 2; i < argc; ++i) put(STD_OUTPUT_HANDLE, narrow(argv[i]) + "\n");
  } else if (mode == L"streams") {
    put(STD_OUTPUT_HANDLE, "1\n");
    put(STD_ERROR_HANDLE, "2\n");
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
      put(STD_OUTPUT_HANDLE, std::string_view(buf, got));
    }
    put(STD_OUTPUT_HANDLE, "3\n");
  } else if (mode == L"exit" && argc > 2) {
    return std::wcstol(argv[2], nullptr, 10);
  } else if (mode == L"sleep" && argc > 2) {
    ::Sleep(static_cast<DWORD>(std::wcstol(argv[2], nullptr, 10)) * 1000);
  } else if (mode == L"lines") {
    put(STD_OUTPUT_HANDLE, "http://127.0.0.1:1\nmore\n");
    ::Sleep(60000);
  } else if (mode == L"grandchild") {
    std::wstring line = L"\"" + std::wstring(argv[0]) + L"\" sleep 60";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 3;
    put(STD_OUTPUT_HANDLE, std::to_string(pi.dwProcessId) + "\n");
    put(STD_ERROR_HANDLE, "bye\n");
  } else if (mode == L"partial") {
    put(STD_OUTPUT_HANDLE, "no-line-feed");
  } else {
    return 2;
  }
  return 0;
}
