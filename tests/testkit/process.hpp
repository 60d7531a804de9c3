// A program run as a child process by a test: the tool itself, the sandbox
// server, or a real server such as nginx.
//
//   testkit::Process tool({PARLORA_BINARY, "accounts"}, {.env = {"PARLORA_TOKEN=tok"}});
//   ASSERT_TRUE(tool.waitFor(10s));
//   EXPECT_EQ(tool.status(), 0) << tool.err();
//
// Standard input is /dev/null; the child starts with every signal at its
// default action and none blocked, whatever the test runner ignores or
// blocks. Output that is captured is read while the test waits, so a child
// that writes a lot never blocks on a full pipe during waitFor().
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/fd.hpp"

namespace parlora::testkit {

// What the child's environment starts from before ProcessOptions::env.
enum class EnvFrom { empty, parent };

// Where the child's standard error goes: captured, the parent's own, or
// wherever standard output goes (one stream of both, in order).
enum class StderrTo { captured, parent, withStdout };

// Every member has an initializer, so that designated initializers may
// leave any of them out (g++ 12 warns otherwise).
struct ProcessOptions {
  // "NAME=value" each, laid over the environment `envFrom` names (a name
  // given here replaces the parent's value).
  std::vector<std::string> env = {};
  EnvFrom envFrom = EnvFrom::empty;
  // Standard output is captured when this is empty, else appended to this
  // file (created when missing).
  std::string stdoutFile = {};
  StderrTo stderrTo = StderrTo::captured;
  // Sent on destruction while the child runs; SIGKILL follows when it has
  // not ended 10 s later. A server with workers wants SIGTERM here.
  int stopSignal = SIGKILL;
};

class Process {
 public:
  // Starts `argv` (argv[0] a path, or a name looked up in PATH); throws
  // std::runtime_error when it cannot.
  explicit Process(const std::vector<std::string>& argv, ProcessOptions options = {});
  // Stops the child with the stop signal if it still runs, and reaps it.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits up to `limit` for the child to end, collecting its output; false
  // when it still runs afterwards.
  bool waitFor(std::chrono::milliseconds limit);
  // waitFor(limit), then SIGKILL when the child still runs; the status.
  // Every wait here is bounded: a child that even SIGKILL does not end
  // within 10 s is given up (status -1).
  int finish(std::chrono::milliseconds limit);
  // Sends `sig` (nothing once the child has ended).
  void signal(int sig) const;
  // Sends `sig`, waits up to 10 s, then kills; the status.
  int stop(int sig);
  // Whether the child still runs (collecting what output is there).
  bool running();
  // The captured standard output up to its first line feed, waiting at
  // most `limit` for it; "" when the output ended or time ran out first.
  // The line stays in out().
  std::string firstLine(std::chrono::milliseconds limit);

  bool exited() const { return exited_; }
  // Valid once exited(): the exit status, or 128 + the signal that ended
  // the child, as a shell reports it.
  int status() const { return status_; }
  // Valid once exited(): the signal that ended the child, or 0.
  int termSignal() const { return signal_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what the pipes hold, waiting at most `timeout` for something.
  void collect(std::chrono::milliseconds timeout);
  // Reaps the child if it has ended; never waits.
  bool reap();

  pid_t pid_ = -1;
  int stopSignal_ = SIGKILL;
  posix::UniqueFd outFd_;
  posix::UniqueFd errFd_;
  bool exited_ = false;
  int status_ = -1;
  int signal_ = 0;
  std::string out_;
  std::string err_;
};

// What a child that ran to its end gave.
struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs `argv` to its end, killing it after `limit`.
ProcessResult runProcess(const std::vector<std::string>& argv, ProcessOptions options,
                         std::chrono::milliseconds limit);

}  // namespace parlora::testkit
