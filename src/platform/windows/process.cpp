/*
 * Supplies the program's arguments and environment as UTF-8, tells whether Explorer started it,
 * and sleeps on request. Arguments and environment come from the wide API and pass through narrow,
 * which copies them, so the system's block is freed before returning. When the system gives no
 * block, the arguments fall back to argv and the environment is empty.
 */
#include "platform/process.hpp"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>

#include "platform/windows/wide.hpp"

namespace parlora::platform {

using windows::narrow;

std::vector<std::string> arguments(int argc, char** argv) {
  // `argv` is in the ANSI code page, which cannot hold every letter.
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  // Word 0 is the program's name and is left out on both routes; the test of argc keeps argv + 1
  // from passing the end when argc is 0.
  if (words == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(words[i]));
  LocalFree(words);
  return args;
}

std::map<std::string, std::string> environment(char**) {
  std::map<std::string, std::string> env;
  LPWCH block = GetEnvironmentStringsW();
  if (block == nullptr) return env;
  // The block is a run of null-terminated strings closed by an empty one, so each step is the
  // length plus one.
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring_view entry(e);
    // "=C:=C:\work" and the like: the shell's per-drive folders, no variables.
    const size_t eq = entry.find(L'=', 1);
    if (entry.front() == L'=' || eq == std::wstring_view::npos) continue;
    env.emplace(narrow(entry.substr(0, eq)), narrow(entry.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

// Walks one snapshot twice, first for this process's entry, which names its parent's id, then for
// the parent's executable. The parent may be listed before the child, so a single pass could miss
// it. A parent that is no longer listed gives false.
bool startedFromDesktopShell() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  bool found = false;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      found = true;
      break;
    }
  }
  bool explorer = false;
  entry.dwSize = sizeof(entry);
  for (BOOL ok = found && Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      explorer = std::wcscmp(entry.szExeFile, L"explorer.exe") == 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return explorer;
}

void pause(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace parlora::platform
