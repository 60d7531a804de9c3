// The runner of child processes that the robustness, sandbox and real-server
// tests build on: environment, arguments, streams, statuses, and waits that
// end when the child does. Every case runs on every system, with children
// that behave alike: the shell and env(1) on POSIX; on Windows, where
// neither can be counted on, the testkit's own child
// (helpers/windows_child.cpp).
#include "testkit/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/tempdir.hpp"

namespace parlora::testkit {
namespace {

using namespace std::chrono_literals;

// The children, the system's part of each case, and the system's calls the
// cases make around them.
#ifndef _WIN32

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Prints every environment variable, one line each, as it came: duplicates
// and all (a shell would tidy them up).
std::vector<std::string> envChild() { return {"/usr/bin/env"}; }
// Prints every argument, one line each.
std::vector<std::string> argsChild(const std::vector<std::string>& args) {
  std::vector<std::string> argv = sh(R"(for a; do printf '%s\n' "$a"; done)");
  argv.push_back("sh");  // $0
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
// Prints "1" to standard output and "2" to standard error, copies its
// standard input to standard output, then prints "3".
std::vector<std::string> streamsChild() { return sh("echo 1; echo 2 >&2; cat; echo 3"); }
std::vector<std::string> exitChild(int status) { return sh("exit " + std::to_string(status)); }
std::vector<std::string> sleepChild() { return sh("exec sleep 60"); }
// Starts a grandchild that sleeps 60 s with the same standard streams,
// prints its process id, "bye" to standard error, and ends.
std::vector<std::string> grandchildChild() { return sh("sleep 60 & echo $!; echo bye >&2"); }
// Prints "http://127.0.0.1:1" and "more", then sleeps 60 s.
std::vector<std::string> linesChild() { return sh("echo http://127.0.0.1:1; echo more; exec sleep 60"); }
// Prints "no-line-feed" without a line feed.
std::vector<std::string> partialChild() { return sh("printf no-line-feed"); }

constexpr const char* kMissingProgram = "/no/such/program";

// The variable laid over the parent's PARLORA_TESTKIT_REPLACED, and what
// the child printed with our names as the cases spell them.
constexpr const char* kReplacing = "PARLORA_TESTKIT_REPLACED=new";
std::string asSpelt(std::string printed) { return printed; }

void setVariable(const char* name, const char* value) {
  if (value != nullptr) {
    ASSERT_EQ(::setenv(name, value, 1), 0);
  } else {
    ::unsetenv(name);
  }
}

void endProcess(int id) { ::kill(id, SIGKILL); }

// SIGINT ignored by this process while it lives: an ignored signal stays
// ignored across exec, and a child must get the default action all the same.
class IgnoredInterrupt {
 public:
  IgnoredInterrupt() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    EXPECT_EQ(::sigaction(SIGINT, &ignore, &before_), 0);
  }
  ~IgnoredInterrupt() { ::sigaction(SIGINT, &before_, nullptr); }
  IgnoredInterrupt(const IgnoredInterrupt&) = delete;
  IgnoredInterrupt& operator=(const IgnoredInterrupt&) = delete;

 private:
  struct sigaction before_ {};
};

#else

std::vector<std::string> child(std::vector<std::string> args) {
  args.insert(args.begin(), PARLORA_TESTKIT_CHILD);
  return args;
}

std::vector<std::string> envChild() { return child({"env"}); }
std::vector<std::string> argsChild(const std::vector<std::string>& args) {
  std::vector<std::string> argv = child({"args"});
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
std::vector<std::string> streamsChild() { return child({"streams"}); }
std::vector<std::string> exitChild(int status) { return child({"exit", std::to_string(status)}); }
std::vector<std::string> sleepChild() { return child({"sleep", "60"}); }
std::vector<std::string> grandchildChild() { return child({"grandchild"}); }
std::vector<std::string> linesChild() { return child({"lines"}); }
std::vector<std::string> partialChild() { return child({"partial"}); }

constexpr const char* kMissingProgram = "Z:\\no\\such\\program.exe";

// Names that differ only in case are one variable on Windows: the name
// given in lower case replaces the parent's, and keeps its case.
constexpr const char* kReplacing = "parlora_testkit_replaced=new";
std::string asSpelt(std::string printed) {
  for (size_t at = 0; (at = printed.find("parlora_testkit_", at)) != std::string::npos;) {
    printed.replace(at, 16, "PARLORA_TESTKIT_");
  }
  for (size_t at = 0; (at = printed.find("_replaced=", at)) != std::string::npos;) {
    printed.replace(at, 10, "_REPLACED=");
  }
  return printed;
}

// The names and values here are ASCII, the same in every code page.
void setVariable(const char* name, const char* value) {
  if (value != nullptr) {
    ASSERT_TRUE(::SetEnvironmentVariableA(name, value));
  } else {
    ::SetEnvironmentVariableA(name, nullptr);
  }
}

void endProcess(int id) {
  if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)); h != nullptr) {
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
  }
}

// Windows has no signals to ignore.
class IgnoredInterrupt {};

#endif

// Lines of `printed` that begin with `prefix`, sorted, each with its line feed.
std::string linesStartingWith(const std::string& printed, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) lines.push_back(line + "\n");
  }
  std::ranges::sort(lines);
  std::string joined;
  for (const std::string& l : lines) joined += l;
  return joined;
}

TEST(Process, EnvironmentIsExactlyTheOneGivenOrLaidOverThisProcesss) {
  setVariable("PARLORA_TESTKIT_KEPT", "kept");
  setVariable("PARLORA_TESTKIT_REPLACED", "old");
  struct Case {
    EnvFrom from;
    std::string out;
  } cases[] = {
      {EnvFrom::empty, "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_REPLACED=new\n"},
      {EnvFrom::parent,
       "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_KEPT=kept\nPARLORA_TESTKIT_REPLACED=new\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult r =
        runProcess(envChild(), {.env = {"PARLORA_TESTKIT_GIVEN=1", kReplacing}, .envFrom = c.from}, 30s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesStartingWith(asSpelt(r.out), "PARLORA_TESTKIT_"), c.out);
  }
  setVariable("PARLORA_TESTKIT_KEPT", nullptr);
  setVariable("PARLORA_TESTKIT_REPLACED", nullptr);
}

TEST(Process, ArgumentsArriveAsGiven) {
  const std::vector<std::string> args = {
      "plain", "", "two words", "tab\there", "quote\"inside", "trailing\\", "\\\"", "back\\slash in\\ path\\",
      "caf\xc3\xa9 \xe2\x82\xac"};
  const ProcessResult r = runProcess(argsChild(args), {}, 30s);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(r.out, expected);
}

TEST(Process, ExitStatusOrSignal) {
  struct Case {
    std::vector<std::string> argv;
    int status;
    int signal;
  } cases[] = {
      {exitChild(0), 0, 0},
      {exitChild(3), 3, 0},
#ifndef _WIN32
      // Windows has no signal that a child sends itself.
      {sh("kill -TERM $$"), 128 + SIGTERM, SIGTERM},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    Process p(c.argv);
    ASSERT_TRUE(p.waitFor(30s));
    EXPECT_TRUE(p.exited());
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.termSignal(), c.signal);
  }

  // A signal ends a running child, also one that this process ignored when
  // the child started.
  auto ignored = std::make_unique<IgnoredInterrupt>();
  Process sleeper(sleepChild());
  ignored.reset();
  EXPECT_FALSE(sleeper.waitFor(50ms));
  EXPECT_TRUE(sleeper.running());
  sleeper.signal(SIGINT);
  ASSERT_TRUE(sleeper.waitFor(10s));
  EXPECT_EQ(sleeper.status(), 128 + SIGINT);
  EXPECT_EQ(sleeper.termSignal(), SIGINT);

  Process stuck(sleepChild());
  EXPECT_EQ(stuck.finish(50ms), 128 + killSignal);
  EXPECT_EQ(Process(exitChild(7)).finish(30s), 7);
#if defined(PARLORA_TEST_EMULATOR) && !defined(_WIN32)
  // Under qemu-user, posix_spawn's child is a copy of the emulator that
  // cannot tell the parent its exec failed: it ends with status 127.
  EXPECT_EQ(Process({kMissingProgram}).finish(30s), 127);
#else
  EXPECT_THROW(Process({kMissingProgram}), std::runtime_error);
#endif
}

// A grandchild that keeps the pipes open does not hold up the wait for the
// child, and what the child wrote is all there.
TEST(Process, TheWaitEndsWithTheChildNotWithItsPipes) {
  Process p(grandchildChild());
  const bool ended = p.waitFor(30s);
  const int grandchild = std::atoi(p.out().c_str());
  if (grandchild > 0) endProcess(grandchild);
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.status(), 0);
  EXPECT_GT(grandchild, 0) << p.out();
  EXPECT_EQ(p.err(), "bye\n");
}

TEST(Process, FirstLineOfTheOutput) {
  Process server(linesChild());
  EXPECT_EQ(server.firstLine(30s), "http://127.0.0.1:1");
  EXPECT_TRUE(server.out().starts_with("http://127.0.0.1:1\n"));
  EXPECT_TRUE(server.running());

  Process partial(partialChild());
  EXPECT_EQ(partial.firstLine(30s), "");
  EXPECT_TRUE(partial.waitFor(10s));
  EXPECT_EQ(partial.out(), "no-line-feed");
}

TEST(Process, StreamsGoWhereTheyAreSent) {
  TempDir dir;
  const std::string file = dir.write("log", "earlier\n");
  struct Case {
    const char* name;
    std::string stdoutFile;
    StderrTo stderrTo;
    std::string out, err, file;
  } cases[] = {
      {"both captured", "", StderrTo::captured, "1\n3\n", "2\n", "earlier\n"},
      {"one stream of both", "", StderrTo::withStdout, "1\n2\n3\n", "", "earlier\n"},
      {"output appended to a file", file, StderrTo::captured, "", "2\n", "earlier\n1\n3\n"},
      {"both appended to a file", file, StderrTo::withStdout, "", "", "earlier\n1\n3\n1\n2\n3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = runProcess(streamsChild(), {.stdoutFile = c.stdoutFile, .stderrTo = c.stderrTo}, 30s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.read("log"), c.file);
  }
}

}  // namespace
}  // namespace parlora::testkit
