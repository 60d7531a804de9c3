// `parlora records` under valgrind's memcheck against a fake server: the
// shipped binary reads the response body (padded), decodes and writes it
// without one invalid read. Built where valgrind was found at configure
// time, and not in sanitizer builds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli_run.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"

#if defined(PARLORA_VALGRIND)

namespace parlora::cli {
namespace {

using namespace std::chrono_literals;
using testing::runCli;
using testkit::FakeServer;
using testkit::Reply;

// Records whose strings have every short length, with bytes to escape and
// non-ASCII text at every place, so that the scanner meets each tail.
std::string recordList() {
  std::string list = "[";
  for (int i = 0; i < 48; ++i) {
    if (i > 0) list += ',';
    std::string name(static_cast<size_t>(i), 'n');
    std::string title(static_cast<size_t>(i), 't');
    title.insert(static_cast<size_t>(i / 2), i % 3 == 0 ? "<&>" : (i % 3 == 1 ? "caf\xC3\xA9" : "\\n\\u00e9"));
    list += R"({"id":"r)" + std::to_string(i) + R"(","name":")" + name + R"(","title":")" + title +
            R"(","data":{"n":)" + std::to_string(i) + R"(.5,"k)" + name + R"(":[true,null,"\ud83d\ude00"]}})";
  }
  return list + "]";
}

TEST(Valgrind, RecordsAgainstAFakeServer) {
  FakeServer server;
  server.on("GET", "/rest-api/records", Reply::data(recordList()));
  const testkit::ProcessResult r = testkit::runProcess(
      {PARLORA_VALGRIND, "--tool=memcheck", "--error-exitcode=99", "--quiet", testkit::toolBinary(), "records"},
      {.env = {"PARLORA_BASE_URL=" + server.url(), "PARLORA_TOKEN=tok"}}, 120s);
  EXPECT_EQ(r.status, 0) << r.err;
  // What the same command prints in process.
  const testing::CliRun want = runCli({"records"}, {{"PARLORA_BASE_URL", server.url()}, {"PARLORA_TOKEN", "tok"}});
  ASSERT_EQ(want.status, 0) << want.err;
  EXPECT_EQ(r.out, want.out);
}

}  // namespace
}  // namespace parlora::cli

#endif
