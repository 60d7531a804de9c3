#include "cli/main_entry.hpp"

#include <chrono>
#include <string>

#include "cli/app.hpp"
#include "platform/process.hpp"
#include "platform/streams.hpp"

namespace parlora::cli {

Status FdOutput::write(std::string_view text) { return platform::writeAll(fd_, text); }

int mainEntry(int argc, char** argv, char** envp) {
  constexpr int kStdout = 1;
  constexpr int kStderr = 2;
  // Before anything opens a file: with standard output closed, the first
  // socket would become descriptor 1 and the result would be written into
  // it, reported as a success.
  if (Status ready = platform::prepareStandardStreams(); !ready) {
    (void)platform::writeAll(kStderr, "error: " + ready.error().text() + "\n");
    return 1;
  }
  // A double click on Windows opens a console that closes as soon as the
  // program ends: say so, and leave the words on screen for a while. Here,
  // at the process's entry, so that run() never waits or looks up processes.
  if (platform::startedFromDesktopShell()) {
    (void)platform::writeAll(kStderr,
                             "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
    platform::pause(std::chrono::seconds(5));
    return 1;
  }
  const std::vector<std::string> args = platform::arguments(argc, argv);
  const Environment env = platform::environment(envp);
  FdOutput out(kStdout);
  FdOutput err(kStderr);
  IO io{out, err};
  return run(args, env, io);
}

}  // namespace parlora::cli
