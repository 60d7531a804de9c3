// The runner of child processes that the robustness, sandbox and real-server
// tests build on: environment, streams, statuses, and waits that end when
// the child does.
#include "testkit/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/tempdir.hpp"

namespace parlora::testkit {
namespace {

using namespace std::chrono_literals;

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

#ifndef _WIN32

std::vector<std::string> sh(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

TEST(Process, EnvironmentIsExactlyTheOneGivenOrLaidOverThisProcesss) {
  ASSERT_EQ(::setenv("PARLORA_TESTKIT_KEPT", "kept", 1), 0);
  ASSERT_EQ(::setenv("PARLORA_TESTKIT_REPLACED", "old", 1), 0);
  // env(1) prints the environment as it came, duplicates and all (a shell
  // would tidy it up).
  struct Case {
    EnvFrom from;
    std::string out;
  } cases[] = {
      {EnvFrom::empty, "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_REPLACED=new\n"},
      {EnvFrom::parent,
       "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_KEPT=kept\nPARLORA_TESTKIT_REPLACED=new\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = runProcess(
        {"/usr/bin/env"}, {.env = {"PARLORA_TESTKIT_GIVEN=1", "PARLORA_TESTKIT_REPLACED=new"}, .envFrom = c.from},
        10s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesStartingWith(r.out, "PARLORA_TESTKIT_"), c.out);
  }
  ::unsetenv("PARLORA_TESTKIT_KEPT");
  ::unsetenv("PARLORA_TESTKIT_REPLACED");
}

// A child that prints "1" to standard output and "2" to standard error,
// copies its standard input (empty here) to standard output, then prints "3".
std::vector<std::string> streamsChild() { return sh("echo 1; echo 2 >&2; cat; echo 3"); }

TEST(Process, ExitStatusOrSignal) {
  struct Case {
    std::string script;
    int status;
    int signal;
  } cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"kill -TERM $$", 128 + SIGTERM, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Process p(sh(c.script));
    ASSERT_TRUE(p.waitFor(10s));
    EXPECT_TRUE(p.exited());
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.termSignal(), c.signal);
  }

  // An ignored signal stays ignored across exec: the child must get the
  // default action all the same.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
  Process sleeper(sh("exec sleep 60"));
  ::sigaction(SIGINT, &before, nullptr);
  EXPECT_FALSE(sleeper.waitFor(50ms));
  EXPECT_TRUE(sleeper.running());
  sleeper.signal(SIGINT);
  ASSERT_TRUE(sleeper.waitFor(10s));
  EXPECT_EQ(sleeper.termSignal(), SIGINT);

  Process stuck(sh("exec sleep 60"));
  EXPECT_EQ(stuck.finish(50ms), 128 + SIGKILL);
  EXPECT_EQ(Process(sh("exit 7")).finish(10s), 7);
}

// A grandchild that keeps the pipes open does not hold up the wait for the
// child, and what the child wrote is all there.
TEST(Process, TheWaitEndsWithTheChildNotWithItsPipes) {
  Process p(sh("sleep 60 & echo $!; echo bye >&2"));
  const bool ended = p.waitFor(30s);
  const int grandchild = std::atoi(p.out().c_str());
  if (grandchild > 0) ::kill(grandchild, SIGKILL);
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.status(), 0);
  EXPECT_GT(grandchild, 0) << p.out();
  EXPECT_EQ(p.err(), "bye\n");
}

TEST(Process, FirstLineOfTheOutput) {
  Process server(sh("echo http://127.0.0.1:1; echo more; exec sleep 60"));
  EXPECT_EQ(server.firstLine(30s), "http://127.0.0.1:1");
  EXPECT_TRUE(server.out().starts_with("http://127.0.0.1:1\n"));
  EXPECT_TRUE(server.running());

  Process partial(sh("printf no-line-feed"));
  EXPECT_EQ(partial.firstLine(30s), "");
  EXPECT_TRUE(partial.waitFor(10s));
  EXPECT_EQ(partial.out(), "no-line-feed");
}

#else

// The same cases on Windows, with a child of the testkit's own
// (helpers/windows_child.cpp) in place of the shell.
std::vector<std::string> child(std::vector<std::string> args) {
  args.insert(args.begin(), PARLORA_TESTKIT_CHILD);
  return args;
}

TEST(Process, EnvironmentIsExactlyTheOneGivenOrLaidOverThisProcesss) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PARLORA_TESTKIT_KEPT", L"kept"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PARLORA_TESTKIT_REPLACED", L"old"));
  struct Case {
    EnvFrom from;
    std::string out;
  } cases[] = {
      {EnvFrom::empty, "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_REPLACED=new\n"},
      {EnvFrom::parent,
       "PARLORA_TESTKIT_GIVEN=1\nPARLORA_TESTKIT_KEPT=kept\nPARLORA_TESTKIT_REPLACED=new\n"},
  };
  for (const Case& c : cases) {
    // Names that differ only in case are one variable on Windows.
    const ProcessResult r = runProcess(
        child({"env"}), {.env = {"PARLORA_TESTKIT_GIVEN=1", "parlora_testkit_replaced=new"}, .envFrom = c.from},
        30s);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = r.out;
    for (size_t at = 0; (at = out.find("parlora_testkit_", at)) != std::string::npos;) {
      out.replace(at, 16, "PARLORA_TESTKIT_");
    }
    for (size_t at = 0; (at = out.find("_replaced=", at)) != std::string::npos;) out.replace(at, 10, "_REPLACED=");
    EXPECT_EQ(linesStartingWith(out, "PARLORA_TESTKIT_"), c.out);
  }
  ::SetEnvironmentVariableW(L"PARLORA_TESTKIT_KEPT", nullptr);
  ::SetEnvironmentVariableW(L"PARLORA_TESTKIT_REPLACED", nullptr);
}

TEST(Process, ArgumentsArriveAsGiven) {
  const std::vector<std::string> args = {
      "plain", "", "two words", "tab\there", "quote\"inside", "trailing\\", "\\\"", "back\\slash in\\ path\\",
      "caf\xc3\xa9 \xe2\x82\xac"};
  std::vector<std::string> argv = {"args"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProcessResult r = runProcess(child(argv), {}, 30s);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(r.out, expected);
}

// On Windows, the testkit's own child does the same.
std::vector<std::string> streamsChild() { return child({"streams"}); }

TEST(Process, ExitStatusOrTermination) {
  for (const int status : {0, 3}) {
    Process p(child({"exit", std::to_string(status)}));
    ASSERT_TRUE(p.waitFor(30s));
    EXPECT_TRUE(p.exited());
    EXPECT_EQ(p.status(), status);
    EXPECT_EQ(p.termSignal(), 0);
  }
  Process sleeper(child({"sleep", "60"}));
  EXPECT_FALSE(sleeper.waitFor(50ms));
  EXPECT_TRUE(sleeper.running());
  sleeper.signal(SIGINT);
  ASSERT_TRUE(sleeper.waitFor(10s));
  EXPECT_EQ(sleeper.status(), 128 + SIGINT);
  EXPECT_EQ(sleeper.termSignal(), SIGINT);

  Process stuck(child({"sleep", "60"}));
  EXPECT_EQ(stuck.finish(50ms), 128 + killSignal);
  EXPECT_EQ(Process(child({"exit", "7"})).finish(30s), 7);
  EXPECT_THROW(Process({"Z:\\no\\such\\program.exe"}), std::runtime_error);
}

TEST(Process, TheWaitEndsWithTheChildNotWithItsPipes) {
  Process p(child({"grandchild"}));
  const bool ended = p.waitFor(30s);
  const int grandchild = std::atoi(p.out().c_str());
  if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(grandchild)); h != nullptr) {
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.status(), 0);
  EXPECT_GT(grandchild, 0) << p.out();
  EXPECT_EQ(p.err(), "bye\n");
}

TEST(Process, FirstLineOfTheOutput) {
  Process server(child({"lines"}));
  EXPECT_EQ(server.firstLine(30s), "http://127.0.0.1:1");
  EXPECT_TRUE(server.out().starts_with("http://127.0.0.1:1\n"));
  EXPECT_TRUE(server.running());

  Process partial(child({"partial"}));
  EXPECT_EQ(partial.firstLine(30s), "");
  EXPECT_TRUE(partial.waitFor(10s));
  EXPECT_EQ(partial.out(), "no-line-feed");
}

#endif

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
