/*
 * Copies the argument and environment arrays into strings of its own, byte for byte.
 */
#include "platform/process.hpp"

#include <cstring>
#include <thread>

namespace parlora::platform {

std::vector<std::string> arguments(int argc, char** argv) {
  // `argc` may be 0, and argv + 1 would then lie past argv + argc.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::map<std::string, std::string> environment(char** envp) {
  std::map<std::string, std::string> env;
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    // The first '=' splits, so "A=b=c" gives "b=c"; emplace keeps the first of duplicate names.
    env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return env;
}

bool startedFromDesktopShell() { return false; }

void pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace parlora::platform
