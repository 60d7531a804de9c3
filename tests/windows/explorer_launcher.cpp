// Built as explorer.exe: starts the command line it was given (after its own
// name) as its child, with the same standard streams, waits for it and ends
// with its exit status. The tool then sees a parent named explorer.exe, as
// when it is started from the desktop shell by a double click.
#include <windows.h>

int main() {
  // The command line after the program's own name, as it was typed.
  wchar_t* line = ::GetCommandLineW();
  bool quoted = false;
  for (; *line != L'\0'; ++line) {
    if (*line == L'"') quoted = !quoted;
    if (!quoted && (*line == L' ' || *line == L'\t')) break;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  if (*line == L'\0') return 2;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 3;
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 3;
  ::GetExitCodeProcess(pi.hProcess, &status);
  ::CloseHandle(pi.hProcess);
  return static_cast<int>(status);
}
