// The waits of testkit::Process, the same on every system; starting, reading
// and ending the child are in testkit/posix/ and testkit/windows/.
#include "testkit/process.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace parlora::testkit {

std::string toolBinary() {
  const char* other = std::getenv("PARLORA_TEST_BINARY");
  return other != nullptr && *other != '\0' ? other : PARLORA_BUILT_BINARY;
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Process::waitFor(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!reap()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    // The end of the child shows as the end of its pipes; without pipes (or
    // after their end) this is a short sleep between looks.
    collect(std::min(std::chrono::ceil<std::chrono::milliseconds>(left), 10ms));
  }
  return true;
}

int Process::finish(std::chrono::milliseconds limit) {
  if (!waitFor(limit)) {
    signal(killSignal);
    // A killed child ends at once unless the kernel holds it in an
    // uninterruptible wait; even then the test goes on after 10 s (the
    // status stays -1 and the child is left behind).
    if (!waitFor(10s)) giveUp();
  }
  return status_;
}

int Process::stop(int sig) {
  signal(sig);
  return finish(10s);
}

bool Process::running() {
  collect(0ms);
  return !reap();
}

std::string Process::firstLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (const size_t nl = out_.find('\n'); nl != std::string::npos) return out_.substr(0, nl);
    const auto left = deadline - Clock::now();
    if (!outputOpen() || left <= Clock::duration::zero()) return "";
    collect(std::chrono::ceil<std::chrono::milliseconds>(left));
  }
}

ProcessResult runProcess(const std::vector<std::string>& argv, ProcessOptions options,
                         std::chrono::milliseconds limit) {
  Process p(argv, std::move(options));
  p.finish(limit);
  return {p.status(), p.out(), p.err()};
}

}  // namespace parlora::testkit
