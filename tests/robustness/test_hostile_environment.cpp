// The tool as a process in a hostile setting: a name server that takes
// questions and never answers, standard streams closed by the caller.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <vector>

#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::robustness {
namespace {

using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Process;
using testkit::Reply;
using testkit::TempDir;

// The system's resolver would wait five times 30 s for the silent name
// server; the command still ends by its 30-second deadline.
TEST(HostileEnvironment, ANameServerThatNeverAnswers) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux network and mount namespaces";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the tool runs in a network and mount namespace of its own";
  TempDir dir;
  dir.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
  dir.write("nsswitch.conf", "hosts: files dns\n");
  const auto start = std::chrono::steady_clock::now();
  Process tool({PARLORA_SILENT_RESOLVER, dir.path().string(), testkit::toolBinary(), "accounts"},
               {.env = {"PARLORA_BASE_URL=https://api.parlora.test", "PARLORA_TOKEN=tok"}});
  ASSERT_TRUE(tool.waitFor(60s)) << "still running a minute later";
  const auto took = std::chrono::steady_clock::now() - start;
  if (tool.status() == 77) GTEST_SKIP() << "no namespaces here: " << tool.err();
  EXPECT_EQ(tool.status(), 1);
  EXPECT_EQ(tool.out(), "");
  EXPECT_EQ(tool.err(), "error: Timeout was reached: Resolving timed out after 30000 milliseconds\n");
  EXPECT_LT(took, 40s);
#endif
}

// A stream the caller closed stays closed for what the tool prints, however
// many descriptors it opens on the way: a result that cannot be printed is
// a failure, not a success written into a socket.
TEST(HostileEnvironment, ClosedStandardStreams) {
#ifdef _WIN32
  GTEST_SKIP() << "closes the streams with /bin/sh, which cannot start the Windows build";
#else
  FakeServer server;
  server.on("GET", "/rest-api/accounts", Reply::data(R"([{"id":"a1"}])"));
  const std::string printed = "[\n  {\n    \"id\": \"a1\",";
  struct Case {
    const char* redirection;
    int status;
    bool printsResult;
    std::string err;
  };
  const Case cases[] = {
      {">&-", 1, false, "error: write /dev/stdout: Bad file descriptor\n"},
      {"<&-", 0, true, ""},
      {"2>&-", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirection);
    Process tool({"/bin/sh", "-c", std::string("exec \"$0\" accounts ") + c.redirection, testkit::toolBinary()},
                 {.env = {"PARLORA_BASE_URL=" + server.url(), "PARLORA_TOKEN=tok"}});
    ASSERT_TRUE(tool.waitFor(20s));
    EXPECT_EQ(tool.status(), c.status);
    EXPECT_EQ(tool.out().starts_with(printed), c.printsResult) << tool.out();
    EXPECT_EQ(tool.err(), c.err);
  }
  EXPECT_EQ(server.requests().size(), 3u);
#endif
}

}  // namespace
}  // namespace parlora::robustness
