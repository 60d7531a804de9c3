// testkit::Process on POSIX: posix_spawn, pipes read with poll(2), waitpid.
#include "testkit/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/posix/fd.hpp"

extern char** environ;

namespace parlora::testkit {

struct Process::Child {
  pid_t pid = -1;
  posix::UniqueFd out;
  posix::UniqueFd err;
};

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string_view nameOf(std::string_view variable) {
  return variable.substr(0, variable.find('='));
}

std::vector<std::string> environmentFor(const ProcessOptions& options) {
  std::vector<std::string> env;
  if (options.envFrom == EnvFrom::parent) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view variable = *e;
      const bool replaced = std::ranges::any_of(
          options.env, [&](const std::string& given) { return nameOf(given) == nameOf(variable); });
      if (!replaced) env.emplace_back(variable);
    }
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

// A pipe from the child: the write end becomes one of its standard streams,
// the read end stays here and never blocks.
struct Pipe {
  posix::UniqueFd read;
  posix::UniqueFd write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  Pipe p{posix::UniqueFd(fds[0]), posix::UniqueFd(fds[1])};
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  return p;
}

// The posix_spawn set-up objects, destroyed however the start ends.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A poll(2) timeout: whole milliseconds, rounded up so that a wait of less
// than one does not spin.
int pollTimeout(Clock::duration d) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

// Reads everything `fd` holds now into `sink`; closes it at the end of the stream.
void drain(posix::UniqueFd& fd, std::string& sink) {
  char buf[65536];
  for (;;) {
    const Result<size_t> n = posix::readSome(fd.get(), buf, sizeof buf);
    if (!n) return;  // nothing more for now (EAGAIN)
    if (*n == 0) {
      fd.reset();
      return;
    }
    sink.append(buf, *n);
  }
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, ProcessOptions options)
    : child_(std::make_unique<Child>()), stopSignal_(options.stopSignal) {
  if (argv.empty()) throw std::invalid_argument("process: no program given");
  const bool captureOut = options.stdoutFile.empty();
  const bool captureErr = options.stderrTo == StderrTo::captured;
  Pipe out;
  Pipe err;
  if (captureOut) out = makePipe();
  if (captureErr) err = makePipe();

  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (captureOut) {
    posix_spawn_file_actions_adddup2(&s.actions, out.write.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, STDOUT_FILENO, options.stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  switch (options.stderrTo) {
    case StderrTo::captured:
      posix_spawn_file_actions_adddup2(&s.actions, err.write.get(), STDERR_FILENO);
      break;
    case StderrTo::withStdout:
      posix_spawn_file_actions_adddup2(&s.actions, STDOUT_FILENO, STDERR_FILENO);
      break;
    case StderrTo::parent:
      break;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args = argv;
  std::vector<std::string> vars = environmentFor(options);
  const std::vector<char*> argp = pointers(args);
  const std::vector<char*> envp = pointers(vars);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argp[0], &s.actions, &s.attr, argp.data(), envp.data());
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  child_->pid = pid;
  // The write ends close here: once the child is gone, the pipes end.
  child_->out = std::move(out.read);
  child_->err = std::move(err.read);
}

Process::~Process() {
  if (child_->pid > 0 && !exited_) stop(stopSignal_);
}

void Process::collect(std::chrono::milliseconds timeout) {
  // poll(2) skips negative descriptors: a stream not captured, or ended.
  pollfd fds[2] = {{child_->out.get(), POLLIN, 0}, {child_->err.get(), POLLIN, 0}};
  if (::poll(fds, 2, pollTimeout(timeout)) <= 0) return;
  if (fds[0].revents != 0) drain(child_->out, out_);
  if (fds[1].revents != 0) drain(child_->err, err_);
}

bool Process::reap() {
  if (exited_) return true;
  const pid_t pid = child_->pid;
  if (pid <= 0) return true;  // given up on: nothing left to wait for
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &raw, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return false;
  exited_ = true;
  if (WIFSIGNALED(raw)) {
    signal_ = WTERMSIG(raw);
    status_ = 128 + signal_;
  } else {
    status_ = WEXITSTATUS(raw);
  }
  // Everything the child wrote is in the pipes now; a grandchild that holds
  // them open is not waited for.
  collect(0ms);
  return true;
}

void Process::signal(int sig) const {
  if (child_->pid > 0 && !exited_) ::kill(child_->pid, sig);
}

bool Process::outputOpen() const {
  return static_cast<bool>(child_->out);
}

void Process::giveUp() {
  child_->pid = -1;
}

}  // namespace parlora::testkit
