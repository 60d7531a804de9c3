// The parlora binary (or any program) as a child process with captured
// standard output and error, for cases where a process of its own matters:
// a run that blocks, a run under another user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace parlora::robustness {

class Process {
 public:
  // Starts `argv` (argv[0] is a path) with exactly `env` ("NAME=value")
  // and standard input from /dev/null; standard output goes to the file
  // `stdoutPath` when one is given, else it is captured.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& stdoutPath = "");
  // Kills and reaps the child if it still runs.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits up to `limit` for the child to end, collecting its output; false
  // when it still runs afterwards.
  bool waitFor(std::chrono::milliseconds limit);
  void signal(int sig) const;

  bool exited() const { return exited_; }
  // Valid once exited(): the exit status, or -1 after a signal.
  int status() const { return status_; }
  // Valid once exited(): the signal that ended the child, or 0.
  int termSignal() const { return signal_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void drain(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int signal_ = 0;
  std::string out_;
  std::string err_;
};

}  // namespace parlora::robustness
