#include "cli/main_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/app.hpp"
#include "support/fd.hpp"

namespace parlora::cli {

bool FdOutput::write(std::string_view text) { return posix::writeAll(fd_, text) == 0; }

int mainEntry(int argc, char** argv, char** envp) {
  // Before anything opens a descriptor: with standard output closed, the
  // first socket would become descriptor 1 and the result would be written
  // into it, reported as a success.
  if (!posix::openStandardDescriptors()) {
    const int cause = errno;
    posix::writeAll(STDERR_FILENO, std::string("error: open /dev/null: ") + std::strerror(cause) + "\n");
    return 1;
  }
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Environment env;
  for (char** e = envp; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  FdOutput out(STDOUT_FILENO);
  FdOutput err(STDERR_FILENO);
  IO io{out, err};
  return run(args, env, io);
}

}  // namespace parlora::cli
