// The process as the system hands it over: arguments and environment as
// UTF-8 texts, and the start-up check of the desktop shell.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace parlora::platform {

// The command-line words after the program's name, in UTF-8 (on Windows
// from the wide command line, not from `argv`).
std::vector<std::string> arguments(int argc, char** argv);

// The environment variables in UTF-8 (on Windows read wide, not from `envp`).
std::map<std::string, std::string> environment(char** envp);

// Whether the parent process's executable is exactly "explorer.exe", that
// is, a double click started the program. Always false outside Windows, and
// false when the parent cannot be looked up.
bool startedFromDesktopShell();

void pause(std::chrono::milliseconds duration);

}  // namespace parlora::platform
