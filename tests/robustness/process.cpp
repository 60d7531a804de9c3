/*
 * Runs a child program with posix_spawn and collects its standard output and error through two
 * pipes. The constructor starts the child and keeps the read ends; waitFor alternates a
 * non-blocking waitpid with a short drain, so that a child writing more than a pipe holds does not
 * get stuck, and reads the rest once the child is reaped. The flag exited_ records that reaping,
 * and both signal and the destructor test it before they use the pid.
 */
#include "robustness/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace parlora::robustness {
namespace {

// The result points into the strings of `words`, which must outlive it unchanged. The null entry
// marks the end of the array for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& words) {
  std::vector<char*> p;
  for (const std::string& w : words) p.push_back(const_cast<char*>(w.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& stdoutPath) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe descriptors themselves out of the child; the copies made by
  // adddup2 below lose that flag and stay open as its standard streams.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    // Nothing then writes to the `out` pipe: its write end is closed after the spawn, reads give
    // EOF and out_ stays empty.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Every signal at its default action and none blocked, whatever the test
  // runner ignores or blocks (a background job ignores SIGINT, say).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args = pointers(argv);
  std::vector<char*> vars = pointers(env);
  const int rc = ::posix_spawn(&pid_, args[0], &actions, &attr, args.data(), vars.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

Process::~Process() {
  // A reaped pid may already belong to another process, so it must not be signalled again.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

void Process::signal(int sig) const {
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

// Reads what the child wrote, waiting at most `timeoutMs` for something.
void Process::drain(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (::poll(fds, 2, timeoutMs) <= 0) return;
  std::string* sinks[2] = {&out_, &err_};
  char buf[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
    if (n > 0) sinks[i]->append(buf, static_cast<size_t>(n));
  }
}

bool Process::waitFor(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exited_) {
    int raw = 0;
    const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
    if (got == pid_) {
      exited_ = true;
      // An exit with 3 gives status_ 3 and signal_ 0; a death by SIGKILL gives -1 and 9.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      break;
    }
    // Tested after waitpid, so even a limit of zero checks the child once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    drain(10);
  }
  // The child is gone: everything it wrote is in the pipes, ended by EOF.
  for (int fd : {outFd_, errFd_}) {
    char buf[4096];
    std::string& sink = fd == outFd_ ? out_ : err_;
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) sink.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace parlora::robustness
