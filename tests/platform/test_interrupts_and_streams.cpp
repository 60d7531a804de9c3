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

// The test program runs again in two roles, named by this variable: the
// sender, in a console of its own (a console event reaches only processes
// of the sender's console, and a test program run with pipes has none),
// starts the child as a process group of its own and interrupts it.
constexpr char kRoleVariable[] = "PARLORA_TEST_INTERRUPT_ROLE";
constexpr char kFolderVariable[] = "PARLORA_TEST_INTERRUPT_FOLDER";
constexpr char kTest[] = "ConsoleInterrupt.RemovesThePendingFileAndEndsWith130";
// The sender's status when it could not send the event, or the child never
// got ready; else it ends with the child's status.
constexpr DWORD kNotSent = 200, kNotReady = 201;

std::string pendingPathIn(const std::string& folder) {
  // Longer than Win32 takes without the long-path prefix.
  return folder + "\\" + std::string(200, 'd') + "\\" + std::string(100, 'p');
}

// Starts this test program again in `role`, its standard output and error
// appended to the files `out` and `err` when given; the process handle, or
// nullptr with GetLastError() set.
HANDLE startRole(const char* role, DWORD flags, const std::string& out = {}, const std::string& err = {}) {
  using windows::widen;
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring line = L"\"" + self + L"\" --gtest_filter=" + widen(kTest);
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  const auto open = [&inherited](const std::string& path) {
    return path.empty() ? nullptr
                        : CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE outFile = open(out), errFile = open(err);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (outFile != nullptr && errFile != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
  }
  PROCESS_INFORMATION started{};
  SetEnvironmentVariableW(widen(kRoleVariable).c_str(), widen(role).c_str());
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                                 &started);
  const DWORD error = GetLastError();
  SetEnvironmentVariableW(widen(kRoleVariable).c_str(), nullptr);
  for (const HANDLE h : {outFile, errFile}) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!ok) {
    SetLastError(error);
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

// Waits up to `ms` for the process, kills it if it still runs; its status.
DWORD finish(HANDLE process, DWORD ms) {
  if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
  }
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return status;
}

// The child: a pending file, an action that removes it and says so on
// standard error, then "ready" and a wait to be interrupted in. Ends with 3
// when nothing comes, and with 4 when it cannot get ready.
[[noreturn]] void beTheChild(const std::string& folder) {
  const std::string pending = pendingPathIn(folder);
  if (!makeDir(dirName(pending))) std::_Exit(4);
  // A new process group starts with Ctrl-C ignored; a program started the
  // usual way takes it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  const OnInterrupt onInterrupt([] {
    removePendingFile();
    writeFromInterrupt(2, "interrupted\n", 12);
  });
  std::optional<InterruptsHeld> held(std::in_place);
  Result<File> file = createNew(pending);
  if (!file) std::_Exit(4);
  const PendingFile named(pending);
  held.reset();
  if (!createNew(folder + "\\ready")) std::_Exit(4);
  Sleep(30000);
  std::_Exit(3);
}

// The sender: starts the child as a process group of its own, waits for it
// to get ready, and sends its group Ctrl-Break (which Windows sends to a
// group), or Ctrl-C where that fails (Wine sends no Ctrl-Break). What it
// could not do goes to "sender.txt".
[[noreturn]] void beTheSender(const std::string& folder) {
  const auto say = [&folder](const std::string& text) {
    if (auto file = createNew(folder + "\\sender.txt")) (void)writeAll(*file, text);
  };
  const HANDLE child = startRole("child", CREATE_NEW_PROCESS_GROUP, folder + "\\child.out", folder + "\\child.err");
  if (child == nullptr) {
    say("cannot start the child: error " + std::to_string(GetLastError()));
    std::_Exit(static_cast<int>(kNotReady));
  }
  for (int tries = 0; tries < 600 && !queryPath(folder + "\\ready"); ++tries) {
    if (WaitForSingleObject(child, 50) == WAIT_OBJECT_0) break;
  }
  if (!queryPath(folder + "\\ready")) {
    say("the child did not get ready: status " + std::to_string(finish(child, 0)));
    std::_Exit(static_cast<int>(kNotReady));
  }
  const DWORD group = GetProcessId(child);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group)) {
    const DWORD breakError = GetLastError();
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, group)) {
      say("GenerateConsoleCtrlEvent failed with error " + std::to_string(breakError) + " for Ctrl-Break and " +
          std::to_string(GetLastError()) + " for Ctrl-C");
      finish(child, 0);
      std::_Exit(static_cast<int>(kNotSent));
    }
  }
  std::_Exit(static_cast<int>(finish(child, 10000)));
}

// The console's handler runs on a thread of its own: Ctrl-Break (or Ctrl-C)
// sent to the child's process group removes its pending file, whose name is
// too long for Win32 without the prefix, writes its notice and ends it with
// status 130, whatever its main thread is doing.
TEST(ConsoleInterrupt, RemovesThePendingFileAndEndsWith130) {
  if (const char* role = std::getenv(kRoleVariable)) {
    const std::string folder = std::getenv(kFolderVariable);
    if (std::string_view(role) == "child") beTheChild(folder);
    beTheSender(folder);
  }
  const testkit::TempDir tmp;
  const std::string folder = tmp.path().string();
  SetEnvironmentVariableW(windows::widen(kFolderVariable).c_str(), windows::widen(folder).c_str());
  // A console without a window, of the sender's own.
  const HANDLE sender = startRole("sender", CREATE_NO_WINDOW);
  SetEnvironmentVariableW(windows::widen(kFolderVariable).c_str(), nullptr);
  ASSERT_NE(sender, nullptr) << "cannot start the sender: error " << GetLastError();
  const DWORD status = finish(sender, 60000);
  const auto said = [&tmp, &folder] {
    return queryPath(folder + "\\sender.txt") ? tmp.read(folder + "\\sender.txt") : std::string();
  };
  if (status == kNotSent) GTEST_SKIP() << said();
  ASSERT_NE(status, kNotReady) << said();
  EXPECT_EQ(status, 130u) << said();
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
