// What the platform layer does to the process itself, each case in a child
// of its own: the standard streams made ready at start-up, and
// interruptions held back while a step must not be cut in two.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/posix/fd.hpp"
#include "platform/streams.hpp"
#include "testkit/tempdir.hpp"
#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace parlora::platform {
namespace {

#ifdef _WIN32
TEST(StandardStreams, ClosedOnesAreOpenedTheWrongWayRound) { GTEST_SKIP() << "POSIX descriptors and fork"; }
TEST(InterruptsHeld, AnInterruptWaitsForTheStepToEnd) { GTEST_SKIP() << "POSIX signals and fork"; }

// ---- Ctrl-Break sent to a process group ----

constexpr char kChildVariable[] = "PARLORA_TEST_INTERRUPT_CHILD";
constexpr char kChildTest[] = "ConsoleInterrupt.RemovesThePendingFileAndEndsWith130";

std::string pendingPathIn(const std::string& folder) {
  // Longer than Win32 takes without the long-path prefix.
  return folder + "\\" + std::string(200, 'd') + "\\" + std::string(100, 'p');
}

// The child's side (this test program run again, in a process group of its
// own): a pending file, an action that removes it and says so on standard
// error, then "ready" and a wait to be interrupted in. Ends with 3 when
// nothing comes, and with 4 when it cannot get ready.
[[noreturn]] void beInterruptedChild(const std::string& folder) {
  const std::string pending = pendingPathIn(folder);
  if (!makeDir(dirName(pending))) std::_Exit(4);
  const OnInterrupt onInterrupt([] {
    removePendingFile();
    writeFromInterrupt(2, "interrupted\n", 12);
  });
  std::optional<InterruptsHeld> held(std::in_place);
  Result<File> file = createNew(pending);
  if (!file) std::_Exit(4);
  std::optional<PendingFile> named(std::in_place, pending);
  held.reset();
  if (!createNew(folder + "\\ready")) std::_Exit(4);
  Sleep(30000);
  std::_Exit(3);
}

// The console's handler runs on a thread of its own: Ctrl-Break sent to the
// child's process group (GenerateConsoleCtrlEvent) removes its pending file,
// writes its notice and ends it with status 130, whatever its main thread
// is doing.
TEST(ConsoleInterrupt, RemovesThePendingFileAndEndsWith130) {
  if (const char* folder = std::getenv(kChildVariable)) beInterruptedChild(folder);
  const testkit::TempDir tmp;
  const std::string folder = tmp.path().string();
  using windows::widen;

  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring line = L"\"" + self + L"\" --gtest_filter=" + widen(kChildTest);
  SECURITY_ATTRIBUTES inherited{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = nullptr,
                                .bInheritHandle = TRUE};
  const HANDLE err = CreateFileW(widen(folder + "\\child.err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE out = CreateFileW(widen(folder + "\\child.out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION child{};
  SetEnvironmentVariableW(widen(kChildVariable).c_str(), widen(folder).c_str());
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                      nullptr, nullptr, &startup, &child);
  const DWORD startError = GetLastError();
  SetEnvironmentVariableW(widen(kChildVariable).c_str(), nullptr);
  CloseHandle(err);
  CloseHandle(out);
  ASSERT_TRUE(started) << "CreateProcessW failed with error " << startError;
  CloseHandle(child.hThread);
  const auto finish = [&child](DWORD ms) {
    if (WaitForSingleObject(child.hProcess, ms) != WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 9);
      WaitForSingleObject(child.hProcess, 10000);
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    return status;
  };

  const std::string ready = folder + "\\ready";
  for (int tries = 0; tries < 600 && !queryPath(ready); ++tries) {
    if (WaitForSingleObject(child.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  if (!queryPath(ready)) {
    const DWORD status = finish(0);
    FAIL() << "the child did not get ready (status " << status << ")";
  }
  ASSERT_TRUE(queryPath(pendingPathIn(folder))) << "no pending file";
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId)) {
    const DWORD error = GetLastError();
    finish(0);
    GTEST_SKIP() << "GenerateConsoleCtrlEvent failed with error " << error;
  }
  const DWORD status = finish(10000);
  EXPECT_EQ(status, 130u);
  const Result<PathKind> left = queryPath(pendingPathIn(folder));
  EXPECT_TRUE(!left && left.error().systemCode() == std::errc::no_such_file_or_directory)
      << "the pending file is left";
  EXPECT_EQ(tmp.read(folder + "\\child.err"), "interrupted\n");
}
#else

// Runs `child` in a child process whose standard error is a pipe, and gives
// back what it wrote there and its status from waitpid. A child that has
// not ended 30 s later (one that waits for itself) is killed.
template <class Child>
std::pair<std::string, int> inChild(Child child) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    child();
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 3000 && ended == 0; ++tries) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ADD_FAILURE() << "the child still ran 30 s later";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::string said;
  (void)posix::readAll(fds[0], said);
  ::close(fds[0]);
  return {said, status};
}

// With 0, 1 and 2 all closed, each is opened again on /dev/null the wrong
// way round (0 for writing, 1 and 2 for reading): nothing opened later takes
// their numbers, and using them fails as it would have.
TEST(StandardStreams, ClosedOnesAreOpenedTheWrongWayRound) {
  const auto [said, status] = inChild([] {
    const int report = ::dup(STDERR_FILENO);
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    const bool ready = prepareStandardStreams().has_value();
    std::string modes = ready ? "ready" : "failed";
    for (int fd = 0; fd <= 2; ++fd) {
      const int flags = ::fcntl(fd, F_GETFL);
      modes += flags < 0 ? " closed" : (flags & O_ACCMODE) == O_WRONLY ? " write" : " read";
    }
    modes += "\n";
    [[maybe_unused]] const ssize_t n = ::write(report, modes.data(), modes.size());
  });
  EXPECT_EQ(said, "ready write read read\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void say(const char* text) { writeFromInterrupt(STDERR_FILENO, text, std::char_traits<char>::length(text)); }
void sayInterrupted() { say("interrupted\n"); }

// A signal taken while interruptions are held runs its actions, and ends
// the process, only once the step is over: on the holding thread, which
// has it blocked, and on another thread, which waits.
TEST(InterruptsHeld, AnInterruptWaitsForTheStepToEnd) {
  for (const bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "taken on another thread" : "taken on the holding thread");
    const auto [said, status] = inChild([otherThread] {
      const OnInterrupt onInterrupt(sayInterrupted);
      // Started before the hold, it has no signal blocked and takes this one.
      std::thread other;
      if (otherThread) other = std::thread([] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
      {
        const InterruptsHeld held;
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        say("step done\n");
      }
      std::this_thread::sleep_for(std::chrono::seconds(5));
      say("not ended\n");
      ::_exit(3);
    });
    EXPECT_EQ(said, "step done\ninterrupted\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
}

TEST(ConsoleInterrupt, RemovesThePendingFileAndEndsWith130) {
  GTEST_SKIP() << "Windows' console events (the POSIX signals are tested above and in the cli tests)";
}
#endif

}  // namespace
}  // namespace parlora::platform
