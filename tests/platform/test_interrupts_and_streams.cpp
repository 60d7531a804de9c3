// What the platform layer does to the process itself, each case in a child
// of its own: the standard streams made ready at start-up, and
// interruptions held back while a step must not be cut in two.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "platform/interrupt.hpp"
#include "platform/posix/fd.hpp"
#include "platform/streams.hpp"

namespace parlora::platform {
namespace {

#ifdef _WIN32
TEST(StandardStreams, ClosedOnesAreOpenedTheWrongWayRound) { GTEST_SKIP() << "POSIX descriptors and fork"; }
TEST(InterruptsHeld, AnInterruptWaitsForTheStepToEnd) { GTEST_SKIP() << "POSIX signals and fork"; }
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
#endif

}  // namespace
}  // namespace parlora::platform
