// Files and flags that are not what a body reader expects: folders, FIFOs,
// files it may not read, empty files, and bodies of ten megabytes. Faults
// end with status 1, one "error: " line and no request; what can be read is
// sent whole.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "robustness/outcome.hpp"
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

constexpr size_t kTenMB = 10u * 1024 * 1024;

// A fake service that accepts the two write requests used here.
struct Service {
  // Declared first and filled by the constructor; run() takes its URL, so the requests a command
  // makes can be counted and compared afterwards.
  FakeServer server;
  Service() {
    server.on("PATCH", "/rest-api/settings", Reply::data("{}"));
    server.on("POST", "/rest-api/messages", Reply::data("{}"));
  }
  CliRun run(const std::vector<std::string>& args, std::string_view label) const {
#ifdef _WIN32
    // Under Wine a body of 10 MB takes seconds to cross loopback.
    return runGuarded(args, envFor(server.url()), hooksWithTimeout(60s), label);
#else
    return runGuarded(args, envFor(server.url()), hooksWithTimeout(10s), label);
#endif
  }
};

#ifndef _WIN32
// A Unix socket bound at `name` inside `dir` (closed again: the file stays).
std::string makeSocket(const TempDir& dir, const std::string& name) {
  const std::string path = (dir.path() / name).string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a small fixed array, so a long temporary directory would not fit; strictly less
  // leaves room for the final null.
  EXPECT_LT(path.size(), sizeof addr.sun_path);
  // std::string::copy writes no terminator. The zeroed `addr` supplies it, which is why at most
  // size - 1 bytes are copied.
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // It is bind that creates the socket file. Opening such a file as a regular one fails with
  // ENXIO, the "No such device or address" expected in the cases below.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  return path;
}

// Creates the FIFO without opening either end, so the first open for reading or writing waits for
// its counterpart.
std::string makeFIFO(const TempDir& dir, const std::string& name) {
  const std::string path = (dir.path() / name).string();
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}
#endif

// Each case must fail while its input is read or checked. The server would accept the two write
// requests, so a request sent by mistake would be recorded and show in the count at the end.
TEST(HostileFiles, UnreadableInputEndsBeforeAnyRequest) {
#ifdef _WIN32
  GTEST_SKIP() << "Unix sockets, symbolic link loops, /dev/null and their POSIX error texts";
#else
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string empty = dir.write("empty.json", "");
  const std::string socket = makeSocket(dir, "s.sock");
  const std::string loop = (dir.path() / "loop").string();
  // The link's target is its own path, so resolving it never reaches a file and the system gives
  // up with ELOOP.
  std::filesystem::create_symlink(loop, loop);
  // 5000 bytes exceed the 255 that Linux file systems commonly allow for one name, so the open
  // fails with ENAMETOOLONG whether or not the file exists.
  const std::string tooLong = folder + "/" + std::string(5000, 'n');
  // Expected for a body of blanks only: it counts as no body at all, however long it is.
  const std::string kNoBody = "error: --body or --file is required\n";
  // Expected when send-message gets an empty file. The same file given to `settings update` is
  // named in the error instead, so the two commands have different texts for one fault.
  const std::string kNoFlags = "error: provide flags (--content/--attachment + recipient) or --body/--file\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error
  };
  // Columns count from 1. The unclosed string has 6 bytes of `{"k":"` and 10485760 of `x`, so the
  // input ends at column 10485766 and the error names the one after it, kTenMB + 7. In `{}xxx...`
  // the first stray `x` is at column 3. The open brackets must stop at the parser's depth limit,
  // not exhaust the stack.
  const Case cases[] = {
      {"--file naming a folder",
       {"settings", "update", "--file", folder},
       "error: read --file: " + folder + ": Is a directory\n"},
      {"send-message --file naming a folder",
       {"send-message", "--file", folder},
       "error: read --file: " + folder + ": Is a directory\n"},
      {"--attachment naming a folder",
       {"send-message", "--recipient", "r", "--attachment", folder},
       "error: read --attachment " + folder + ": Is a directory\n"},
      {"--attachment naming a folder with a final slash",
       {"send-message", "--recipient", "r", "--attachment", folder + "/"},
       "error: read --attachment " + folder + "/: Is a directory\n"},
      {"--file naming a Unix socket",
       {"settings", "update", "--file", socket},
       "error: read --file: " + socket + ": No such device or address\n"},
      {"--attachment naming a Unix socket",
       {"send-message", "--recipient", "r", "--attachment", socket},
       "error: read --attachment " + socket + ": No such device or address\n"},
      {"--file naming a link to itself",
       {"settings", "update", "--file", loop},
       "error: read --file: " + loop + ": Too many levels of symbolic links\n"},
      {"--attachment with a name of 5000 bytes",
       {"send-message", "--recipient", "r", "--attachment", tooLong},
       "error: read --attachment " + tooLong + ": File name too long\n"},
      {"--file naming an empty file", {"settings", "update", "--file", empty}, "error: --file " + empty + " is empty\n"},
      {"--file naming /dev/null", {"settings", "update", "--file", "/dev/null"}, "error: --file /dev/null is empty\n"},
      {"send-message --file naming an empty file", {"send-message", "--file", empty}, kNoFlags},
      {"--body of 10 MB that never closes its string",
       {"settings", "update", "--body", "{\"k\":\"" + std::string(kTenMB, 'x')},
       "error: invalid JSON body: unexpected end of JSON input at line 1, column " + std::to_string(kTenMB + 7) +
           "\n"},
      {"--body of 10 MB of open brackets",
       {"settings", "update", "--body", std::string(kTenMB, '[')},
       "error: invalid JSON body: exceeded max depth\n"},
      {"--body of an object and 10 MB after it",
       {"settings", "update", "--body", "{}" + std::string(kTenMB, 'x')},
       "error: invalid JSON body: invalid character 'x' after top-level value at line 1, column 3\n"},
      {"--body of 10 MB of blanks", {"settings", "update", "--body", std::string(kTenMB, ' ')}, kNoBody},
      {"send-message --body of 10 MB that is a string",
       {"send-message", "--body", "\"" + std::string(kTenMB, 's') + "\""},
       "error: invalid JSON body: expected an object, got string\n"},
  };
  // One service serves all the cases, so the single count after the loop covers every one of them.
  Service service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = service.run(c.args, c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole text is compared, so an additional line or a second error fails the case too.
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(service.server.requests().size(), 0u);
#endif
}

TEST(HostileFiles, ReadableInputIsSentWhole) {
  TempDir dir;
  // 6 bytes before the run of `x` and 2 after it make 10485768 bytes. The object has one key and
  // no blanks, so the body sent can be compared with the input byte for byte.
  const std::string bigBody = "{\"k\":\"" + std::string(kTenMB, 'x') + "\"}";
  const std::string bigFile = dir.write("big.json", bigBody);
  const std::string emptyImage = dir.write("empty.png", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string sent;  // the request body
  };
  // The type expected for an attachment follows its name: `empty.png` gives image/png, while
  // `null`, which has no extension, gives image/jpeg. An empty attachment is valid and is sent
  // with empty `data`, unlike an empty --file, which is an error.
  const Case cases[] = {
      {"--body of 10 MB", {"settings", "update", "--body", bigBody}, bigBody},
      {"--file of 10 MB", {"settings", "update", "--file", bigFile}, bigBody},
      {"an empty attachment",
       {"send-message", "--recipient", "r", "--attachment", emptyImage},
       R"({"attachments":[{"data":"","filename":"empty.png","mimetype":"image/png"}],"recipient":"r"})"},
      {"/dev/null as an attachment",
       {"send-message", "--recipient", "r", "--attachment", "/dev/null"},
       R"({"attachments":[{"data":"","filename":"null","mimetype":"image/jpeg"}],"recipient":"r"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case, so that exactly one request is expected and last() belongs to
    // this case.
    Service service;
    const CliRun r = service.run(c.args, c.name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(service.server.requests().size(), 1u);
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps two bodies of 10 MB out of the failure
    // message; the size is printed instead.
    EXPECT_TRUE(service.server.last().body == c.sent)
        << "sent " << service.server.last().body.size() << " bytes";
  }
}

// A FIFO is read to its end, whatever the writer sends in between.
TEST(HostileFiles, FIFOWithAWriter) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a FIFO (mkfifo), which Windows lacks";
#else
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the FIFO's path is appended
    std::string written;
    std::string sent;
  };
  // A JSON body is parsed and written again, so `b` before `a` comes out with its keys sorted. An
  // attachment is sent as base64: the four bytes `abcd` become `YWJjZA==`, and no bytes become an
  // empty string.
  const Case cases[] = {
      {"--file", {"settings", "update", "--file"}, R"({"b":2,"a":1})", R"({"a":1,"b":2})"},
      {"--attachment",
       {"send-message", "--recipient", "r", "--attachment"},
       "abcd",
       R"({"attachments":[{"data":"YWJjZA==","filename":"in.fifo","mimetype":"image/jpeg"}],"recipient":"r"})"},
      {"--attachment whose writer sends nothing",
       {"send-message", "--recipient", "r", "--attachment"},
       "",
       R"({"attachments":[{"data":"","filename":"in.fifo","mimetype":"image/jpeg"}],"recipient":"r"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = makeFIFO(dir, "in.fifo");
    // The writer needs a thread of its own: opening a FIFO for writing waits until a reader opens
    // it, and the reader is the command run below. Closing the descriptor is what gives that
    // reader its end of file, also when nothing was written.
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      for (char ch : c.written) {  // one byte per write: many short reads
        EXPECT_EQ(::write(fd, &ch, 1), 1);
      }
      ::close(fd);
    });
    Service service;
    std::vector<std::string> args = c.args;
    args.push_back(fifo);
    const CliRun r = service.run(args, c.name);
    // Joined before the checks: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable would terminate the program. The lambda also refers to `fifo` and
    // `c`, which must still exist while it runs.
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(service.server.requests().size(), 1u);
    EXPECT_EQ(service.server.last().body, c.sent);
  }
#endif
}

#ifndef _WIN32
// The binary's own process, with only the environment it needs.
testkit::ProcessOptions childOptions(const std::string& baseURL) {
  return {.env = {"PARLORA_BASE_URL=" + baseURL, "PARLORA_TOKEN=tok", "PATH=/usr/bin:/bin"}};
}
#endif

// Opening a FIFO that no one writes to waits for a writer, as any reader of
// a FIFO does: the tool neither fails nor reads an empty body while the
// writer may still come. The wait ends with the writer, or with a signal.
TEST(HostileFiles, FIFOWithoutAWriterWaitsForOne) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a FIFO (mkfifo) and POSIX signals, which Windows lacks";
#else
  TempDir dir;
  const std::string fifo = makeFIFO(dir, "later.fifo");
  Service service;
  {
    Process tool({PARLORA_BINARY, "settings", "update", "--file", fifo}, childOptions(service.server.url()));
    // The tool should still be waiting to open the FIFO here. The 300 ms only give a wrong early
    // exit time to show.
    ASSERT_FALSE(tool.waitFor(300ms)) << "ended without a writer: " << tool.err();
    EXPECT_EQ(service.server.requests().size(), 0u);

    // Completes the open that the tool is waiting in; this one returns as soon as the FIFO has a
    // reader.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string body = R"({"late":true})";
    // The few bytes fit in the FIFO's buffer, so a single write takes them all.
    EXPECT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    ::close(fd);
    // With the only writer closed the tool reads end of file, which lets it parse the body and
    // send it.
    ASSERT_TRUE(tool.waitFor(10s)) << "still runs after the writer closed";
    EXPECT_EQ(tool.status(), 0) << tool.err();
    ASSERT_EQ(service.server.requests().size(), 1u);
    EXPECT_EQ(service.server.last().body, body);
  }
  {
    // The same FIFO serves again: the first writer has closed its end, so a new reader waits just
    // as before.
    Process tool({PARLORA_BINARY, "send-message", "--recipient", "r", "--attachment", fifo},
                 childOptions(service.server.url()));
    ASSERT_FALSE(tool.waitFor(300ms)) << "ended without a writer: " << tool.err();
    tool.signal(SIGINT);
    ASSERT_TRUE(tool.waitFor(10s)) << "an interrupt did not end the wait";
    // Ended by the signal itself, not by an exit with an error status: the wait must stay open to
    // an interrupt.
    EXPECT_EQ(tool.termSignal(), SIGINT);
    EXPECT_EQ(tool.out(), "");
    EXPECT_EQ(service.server.requests().size(), 1u);  // only the earlier one
  }
#endif
}

// A standard output that takes nothing: the result is not half written and
// the failure is one error line.
TEST(HostileFiles, StandardOutputThatIsFull) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  Service service;
  // Added to the two write routes of Service. The request has to succeed, so that printing its
  // result is the step that fails.
  service.server.on("GET", "/rest-api/accounts", Reply::data(R"([{"id":"a1"}])"));
  testkit::ProcessOptions options = childOptions(service.server.url());
  // Writes to /dev/full fail with ENOSPC, as on a full disk, so no file system has to be filled.
  options.stdoutFile = "/dev/full";
  Process tool({PARLORA_BINARY, "accounts"}, options);
  ASSERT_TRUE(tool.waitFor(10s));
  EXPECT_EQ(tool.status(), 1);
  EXPECT_EQ(tool.err(), "error: write /dev/stdout: No space left on device\n");
#endif
}

// Files without read permission, read by a user other than root: the test
// runs the binary under the user nobody when it runs as root itself.
TEST(HostileFiles, FilesWithoutReadPermission) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no mode bits that keep the owner from reading a file";
#else
  // Root reads files whatever their mode bits say, so as root the tool has to run under another
  // user. Any other user runs it directly and is stopped by the missing read bit on its own file.
  const bool root = ::geteuid() == 0;
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
  if (root) {
    std::vector<std::string> probe = asNobody;
    probe.push_back("/bin/true");
    // Two separate reasons to skip: setpriv is not installed, or it is there but may not change
    // the user, as can happen in a container. The second shows only by running it, here with
    // /bin/true.
    if (::access(asNobody[0].c_str(), X_OK) != 0) GTEST_SKIP() << "runs as root, and without setpriv it cannot read as another user";
    Process check(probe, {});
    if (!check.waitFor(10s) || check.status() != 0) GTEST_SKIP() << "runs as root, and setpriv cannot change user here";
  }
  TempDir dir;
  // The other user must be able to search the directory; otherwise "Permission denied" would come
  // from the folder and not from the file under test.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // others may look inside
  const std::string locked = dir.write("locked.png", R"({"a":1})");
  // Mode 0200 leaves only the owner's write bit, so neither the owner nor the other user may read
  // the file.
  ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"--file", {"settings", "update", "--file", locked}, "error: read --file: " + locked + ": Permission denied\n"},
      {"--attachment",
       {"send-message", "--recipient", "r", "--attachment", locked},
       "error: read --attachment " + locked + ": Permission denied\n"},
  };
  Service service;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv;
    // As root the command becomes setpriv, its options, then the binary and its arguments. setpriv
    // replaces itself with the binary, so the status and output checked below are the tool's own.
    if (root) argv = asNobody;
    argv.push_back(PARLORA_BINARY);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Process tool(argv, childOptions(service.server.url()));
    ASSERT_TRUE(tool.waitFor(10s));
    EXPECT_EQ(tool.status(), 1);
    EXPECT_EQ(tool.out(), "");
    EXPECT_EQ(tool.err(), c.err);
  }
  // Both cases share the service, so this also shows that neither sent a request without its
  // unreadable file.
  EXPECT_EQ(service.server.requests().size(), 0u);
#endif
}

}  // namespace
}  // namespace parlora::robustness
