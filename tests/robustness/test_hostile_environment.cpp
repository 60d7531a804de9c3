// The tool as a process in a hostile setting: a name server that takes
// questions and never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::robustness {
namespace {

using namespace std::chrono_literals;
using testkit::Process;
using testkit::TempDir;

// The system's resolver would wait five times 30 s for the silent name
// server; the command still ends by its 30-second deadline.
TEST(HostileEnvironment, ANameServerThatNeverAnswers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tool runs in a network and mount namespace of its own";
  TempDir dir;
  const std::string resolvConf = dir.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
  const auto start = std::chrono::steady_clock::now();
  Process tool({PARLORA_SILENT_RESOLVER, resolvConf, PARLORA_BINARY, "accounts"},
               {.env = {"PARLORA_BASE_URL=https://api.parlora.test", "PARLORA_TOKEN=tok"}});
  ASSERT_TRUE(tool.waitFor(60s)) << "still running a minute later";
  const auto took = std::chrono::steady_clock::now() - start;
  if (tool.status() == 77) GTEST_SKIP() << "no namespaces here: " << tool.err();
  EXPECT_EQ(tool.status(), 1);
  EXPECT_EQ(tool.out(), "");
  EXPECT_EQ(tool.err(), "error: Timeout was reached: Resolving timed out after 30000 milliseconds\n");
  EXPECT_LT(took, 40s);
}

}  // namespace
}  // namespace parlora::robustness
