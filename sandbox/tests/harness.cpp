#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "objects.hpp"
#include "store.hpp"

extern char** environ;

namespace parlora::sandbox::testing {

namespace {

std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (std::string& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts `argv` with stdin from /dev/null and stdout/stderr into new pipes.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& outFd, int* errFd) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd ? err[1] : 2, 2);
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = environmentWith(env);
  auto argp = pointers(args);
  auto envp = pointers(vars);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (!errFd) close(err[0]);
  if (rc != 0) throw std::runtime_error("spawn " + argv[0] + ": " + std::strerror(rc));
  outFd = out[0];
  if (errFd) *errFd = err[0];
  return pid;
}

int exitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

json::Value demoState() {
  auto state = loadState({}, dayOf(kNow));
  if (!state) throw std::runtime_error("demo seed: " + state.error().text());
  return *state;
}

Harness::Harness(std::optional<std::filesystem::path> stateFile)
    : service(demoState(), {std::string(kToken), std::move(stateFile), [] { return kNow; }}) {}

Response Harness::call(std::string_view method, std::string_view target, std::string_view body,
                       std::optional<std::string> authorization) {
  Request r;
  r.method = std::string(method);
  parseTarget(target, r);
  r.authorization = authorization.value_or("Bearer " + std::string(kToken));
  r.body = std::string(body);
  return service.handle(r);
}

json::Value Harness::ok(std::string_view method, std::string_view target, std::string_view body) {
  Response r = call(method, target, body);
  EXPECT_GE(r.status, 200) << method << " " << target << ": " << r.body;
  EXPECT_LE(r.status, 299) << method << " " << target << ": " << r.body;
  return parsed(r);
}

std::string Harness::idOf(std::string_view list, std::string_view key, std::string_view value) {
  json::Value state = service.snapshot();
  for (const json::Value& e : listOf(state, list)) {
    if (textOf(e, key) == value) return textOf(e, "id");
  }
  ADD_FAILURE() << "no element of " << list << " with " << key << " = " << value;
  return "";
}

json::Value parsed(const Response& r) {
  auto v = json::parse(r.body);
  EXPECT_TRUE(v.has_value()) << r.body;
  return v ? *v : json::Value();
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::seconds timeout) {
  int outFd = -1, errFd = -1;
  pid_t pid = spawn(argv, env, outFd, &errFd);
  ProcessResult result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  result.status = exitStatus(pid);
  return result;
}

SandboxProcess::SandboxProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> argv{PARLORA_SANDBOX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = spawn(argv, env, outFd_, nullptr);
  // The first line is the URL; wait for it at most 30 s.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[256];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  if (size_t nl = line.find('\n'); nl != std::string::npos) url_ = line.substr(0, nl);
}

SandboxProcess::~SandboxProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

int SandboxProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = exitStatus(pid_);
  pid_ = -1;
  close(outFd_);
  return status;
}

}  // namespace parlora::sandbox::testing
