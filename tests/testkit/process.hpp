// A program run as a child process by a test: the tool itself, the sandbox
// server, or a real server such as nginx.
//
//   testkit::Process tool({testkit::toolBinary(), "accounts"}, {.env = {"PARLORA_TOKEN=tok"}});
//   ASSERT_TRUE(tool.waitFor(10s));
//   EXPECT_EQ(tool.status(), 0) << tool.err();
//
// Standard input is /dev/null (NUL on Windows); on POSIX the child starts
// with every signal at its default action and none blocked, whatever the
// test runner ignores or blocks. Output that is captured is read while the
// test waits, so a child that writes a lot never blocks on a full pipe
// during waitFor().
//
// Windows has no signals: "sending" one ends the child at once
// (TerminateProcess) with exit status 128 + the signal, which status() and
// termSignal() then report as on POSIX.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace parlora::testkit {

// The parlora program that tests run as a child: the one named by
// PARLORA_TEST_BINARY when that is set (another build of the same source,
// such as the self-contained one), else this tree's.
std::string toolBinary();

// The signal that ends a child at once.
#ifdef SIGKILL
inline constexpr int killSignal = SIGKILL;
#else
inline constexpr int killSignal = 9;
#endif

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
  int stopSignal = killSignal;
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
  // waitFor(limit), then killSignal when the child still runs; the status.
  // Every wait here is bounded: a child that even that does not end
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
  // The operating system's side: the child's id or handle and the read ends
  // of its pipes (testkit/posix/process.cpp, testkit/windows/process.cpp).
  struct Child;

  // Reads what the pipes hold, waiting at most `timeout` for something.
  void collect(std::chrono::milliseconds timeout);
  // Reaps the child if it has ended; never waits.
  bool reap();
  // Whether captured standard output may still bring more.
  bool outputOpen() const;
  // Stops waiting for a child that does not end (it is left running).
  void giveUp();

  std::unique_ptr<Child> child_;
  int stopSignal_ = killSignal;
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
