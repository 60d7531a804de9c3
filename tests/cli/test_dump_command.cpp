// The dump command: scope errors before the token, warnings on stderr, the
// company folder on stdout, and a status line when stderr is a terminal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/ptrace.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/interrupt_notice.hpp"
#include "cli/status_line.hpp"
#include "cli_run.hpp"
#include "platform/posix/fd.hpp"
#include "platform/interrupt.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::runCli;
using testkit::FakeServer;
using testkit::Reply;
using testkit::TempDir;

TEST(DumpCommand, ScopeErrorWinsOverMissingToken) {
  const auto r = runCli({"dump", "agents", " Agent "});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: unknown dump scope \" Agent \" (want company, agents, records, whatsapp_accounts, all)\n");
  const auto noToken = runCli({"dump"});
  EXPECT_EQ(noToken.err, "error: --token or PARLORA_TOKEN is required\n");
}

TEST(DumpCommand, PrintsWarningsThenTheFolder) {
  FakeServer server;
  server.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme Pte. Ltd."}})"));
  std::string collections = "[";
  for (int i = 0; i < 100; ++i) collections += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i) + R"(","name":"C"})";
  collections += "]";
  server.on("GET", "/rest-api/collections", Reply::data(collections));
  server.fallback(Reply::data("[]"));
  TempDir dir;
  const std::string out = (dir.path() / "exports").string();
  const auto r = runCli({"dump", "records", "--out", out, "--pagesize", "5"},
                        {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, testkit::nativePath(out + "/Acme_Pte._Ltd\n"));
  EXPECT_EQ(r.err, "warning: collections list returned 100 items (REST max); export may be truncated\n");
  EXPECT_TRUE(std::filesystem::is_directory(out + "/Acme_Pte._Ltd/records/C_100"));
  EXPECT_FALSE(std::filesystem::exists(out + "/Acme_Pte._Ltd/company.yml"));
  for (const auto& req : server.requests()) EXPECT_EQ(req.query.find("pagesize=5"), std::string::npos);
}

TEST(DumpCommand, FailureReportsTheErrorAndPrintsNoPath) {
  FakeServer server;
  server.on("GET", "/rest-api/profile",
            Reply::json(R"({"success":false,"error":"unauthorized","message":"Bad token"})", 401));
  TempDir dir;
  const auto r = runCli({"dump", "--out", dir.path().string()},
                        {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: unauthorized\nmessage: Bad token\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---- The status line on a terminal ----

TEST(StatusText, KeepsOneSafeLineWithinTheWidth) {
  struct Case {
    std::string line;
    int width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"records: collection 12/100 Leads", 80, "records: collection 12/100 Leads"},
      {"a\tb\nc\rd\u00A0e\u2028f", 80, "a b c d e f"},     // white space as blanks
      {"\x1B]0;title\x07\x1B[2J", 80, "?]0;title??[2J"},  // no escapes, no bell
      {"x\u202Ey\xC2\x9B\x7F\xFFz", 80, "x?y???z"},      // bidi override, C1, DEL, bad byte
      {std::string(100, 'x'), 40, std::string(39, 'x')},
      {"\u65E5\u672C\u8A9E", 6, "\u65E5\u672C"},          // wide: two columns each
      {"e\u0301a", 3, "e\u0301a"},                         // a combining mark takes none
      {"abc", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(statusText(c.line, c.width), c.want) << c.line;
}

#ifdef _WIN32
TEST(DumpCommand, ShowsProgressOnATerminalAndLeavesOnlyTheNormalOutput) { GTEST_SKIP() << "needs a pseudo-terminal (openpty), which Windows lacks"; }
TEST(DumpCommand, NoStatusLineForADumbOrUnnamedTerminal) { GTEST_SKIP() << "needs a pseudo-terminal (openpty), which Windows lacks"; }
TEST(DumpCommand, NoStatusLineOnAPipe) { GTEST_SKIP() << "writes standard error through a POSIX pipe descriptor"; }
TEST(DumpCommand, AFailureOnATerminalErasesTheStatusLineFirst) { GTEST_SKIP() << "needs a pseudo-terminal (openpty), which Windows lacks"; }
TEST(DumpCommand, AnInterruptErasesTheStatusLineAndEndsByTheSignal) {
  GTEST_SKIP() << "needs a pseudo-terminal and POSIX signals, which Windows lacks";
}
TEST(InterruptNotice, RemovesThePendingFileAndSaysSo) { GTEST_SKIP() << "needs fork and POSIX signals"; }
#else

// Standard error as a pseudo-terminal of `columns` columns: the exit
// status, standard output, and every byte the terminal received.
struct TerminalRun {
  int status = -1;
  std::string out;
  std::string terminal;
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const Environment& env,
                          unsigned short columns) {
  int masterFd = -1;
  int slaveFd = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  TerminalRun r;
  if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return r;
  }
  const posix::UniqueFd master(masterFd);
  posix::UniqueFd slave(slaveFd);
  // The terminal's buffer is small: read it while the command runs. Once
  // the last descriptor of the other side is closed, reads end with EIO.
  std::thread reader([&] { (void)posix::readAll(master.get(), r.terminal); });
  StringOutput out;
  FdOutput err(slave.get());
  IO io{out, err};
  r.status = run(args, env, io);
  slave.reset();
  reader.join();
  r.out = out.str();
  return r;
}

// What a terminal shows after `bytes`: carriage return, line feed, printable
// text and "ESC [ K" (erase to the end of the line) as a terminal does them;
// any other control byte fails the test.
std::string screenAfter(std::string_view bytes) {
  std::vector<std::string> lines(1);
  size_t row = 0;
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\x1B' && bytes.substr(i, 3) == "\x1B[K") {
      if (lines[row].size() > col) lines[row].resize(col);
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
      ADD_FAILURE() << "control byte " << static_cast<int>(c) << " at " << i;
    } else {
      if (lines[row].size() <= col) lines[row].resize(col + 1, ' ');
      lines[row][col++] = c;
    }
  }
  std::string screen;
  for (size_t i = 0; i < lines.size(); ++i) screen += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  return screen;
}

// A company with a warning, a name that tries to drive the terminal and a
// name longer than the terminal is wide.
void serveCompany(FakeServer& server) {
  server.on("GET", "/rest-api/profile", Reply::data(R"({"companies":{"name":"Acme"}})"));
  server.on("GET", "/rest-api/settings", Reply::data(R"({"id":"s"})"));
  server.on("GET", "/rest-api/agents", [](const testkit::RecordedRequest& r) {
    return Reply::data(r.query.empty() ? R"([{"id":"a1","name":"Evil\u001b]0;owned\u0007\u001b[2J\nName"}])"
                                       : "[]");
  });
  server.on(
      "GET", "/rest-api/collections",
      Reply::data(R"([{"id":"c1","name":"Leads"},{"id":"c2","name":")" + std::string(200, 'L') + R"("}])"));
  std::string records = "[";
  for (int i = 0; i < 100; ++i) {
    records += (i ? "," : "") + std::string(R"({"id":"r)") + std::to_string(i) + "\"}";
  }
  server.on("GET", "/rest-api/collections/c1/records", Reply::data(records + "]"));
  server.fallback(Reply::data("[]"));
}

TEST(DumpCommand, ShowsProgressOnATerminalAndLeavesOnlyTheNormalOutput) {
  FakeServer server;
  serveCompany(server);
  TempDir dir;
  const Environment env = {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}, {"TERM", "xterm"}};
  const auto plain = runCli({"dump", "--out", (dir.path() / "plain").string()}, env);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(
      plain.err,
      "warning: records for collection \"Leads\" returned 100 items (REST max); export may be truncated\n");

  const auto r = runOnTerminal({"dump", "--out", (dir.path() / "tty").string()}, env, 40);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (dir.path() / "tty/Acme").string() + "\n");
  // The terminal ends up showing exactly what a file would hold.
  EXPECT_EQ(screenAfter(r.terminal), plain.err);
  // Meanwhile it showed the steps, each line drawn over the last and cut
  // to fit 40 columns; the hostile name reached it only as plain text.
  for (const std::string line :
       {"\rprofile: fetching\x1B[K", "\rcompany: fetching settings\x1B[K",
        "\ragents: agent 1/1 Evil?]0;owned??[2J Na\x1B[K", "\rrecords: collection 1/2 Leads\x1B[K",
        "\rrecords: collection 2/2 LLLLLLLLLLLLLLL\x1B[K", "\rwhatsapp_accounts: fetching accounts\x1B[K",
        "\r\x1B[Kwarning: "}) {
    EXPECT_NE(r.terminal.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(r.terminal.find('\x07'), std::string::npos);
  EXPECT_EQ(r.terminal.find("\x1B]"), std::string::npos);
}

TEST(DumpCommand, NoStatusLineForADumbOrUnnamedTerminal) {
  for (const char* term : {"dumb", ""}) {
    FakeServer server;
    serveCompany(server);
    TempDir dir;
    Environment env = {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}};
    if (*term != '\0') env["TERM"] = term;
    const auto r = runOnTerminal({"dump", "--out", dir.path().string()}, env, 80);
    ASSERT_EQ(r.status, 0);
    // Byte for byte the normal output; the terminal turns line feeds into
    // carriage return and line feed.
    EXPECT_EQ(r.terminal,
              "warning: records for collection \"Leads\" returned 100 items (REST max); export may be "
              "truncated\r\n")
        << term;
  }
}

// A pipe is no terminal, whatever TERM says: it gets the plain output.
TEST(DumpCommand, NoStatusLineOnAPipe) {
  FakeServer server;
  serveCompany(server);
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0) << std::strerror(errno);
  const posix::UniqueFd readEnd(fds[0]);
  posix::UniqueFd writeEnd(fds[1]);
  std::string received;
  std::thread reader([&] { (void)posix::readAll(readEnd.get(), received); });
  StringOutput out;
  FdOutput err(writeEnd.get());
  IO io{out, err};
  const Environment env = {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}, {"TERM", "xterm"}};
  const int status = run({"dump", "--out", dir.path().string()}, env, io);
  writeEnd.reset();
  reader.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received,
            "warning: records for collection \"Leads\" returned 100 items (REST max); export may be truncated\n");
}

TEST(DumpCommand, AFailureOnATerminalErasesTheStatusLineFirst) {
  FakeServer server;
  serveCompany(server);
  server.on("GET", "/rest-api/accounts", Reply::json(R"({"success":false,"error":"boom"})", 500));
  TempDir dir;
  const Environment env = {{"PARLORA_TOKEN", "t"}, {"PARLORA_BASE_URL", server.url()}, {"TERM", "xterm"}};
  const auto r = runOnTerminal({"dump", "--out", dir.path().string()}, env, 80);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(screenAfter(r.terminal), "error: boom\n");
  EXPECT_NE(r.terminal.find("\rwhatsapp_accounts: fetching accounts\x1B[K\r\x1B[Kerror: "),
            std::string::npos);
}

// Ctrl-C while the status line is shown: the program, on a terminal of its
// own, erases the line, says that the export is incomplete and still ends by
// the signal, as an interrupted program does (a shell reports 130).
TEST(DumpCommand, AnInterruptErasesTheStatusLineAndEndsByTheSignal) {
  FakeServer server;
  serveCompany(server);
  Reply stalled = Reply::data(R"({"id":"s"})");
  stalled.stallBefore = std::chrono::seconds(30);
  server.on("GET", "/rest-api/settings", stalled);
  TempDir dir;
  // Everything the child needs is made before fork: after it, only exec.
  std::string program = PARLORA_BINARY, dump = "dump", outFlag = "--out", out = dir.path().string();
  std::string token = "PARLORA_TOKEN=t", base = "PARLORA_BASE_URL=" + server.url(), term = "TERM=xterm";
  char* argv[] = {program.data(), dump.data(), outFlag.data(), out.data(), nullptr};
  char* envp[] = {token.data(), base.data(), term.data(), nullptr};
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0) << std::strerror(errno);
  if (pid == 0) {
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  // Reads what the terminal receives until `until` returns true, the other
  // side is gone, or ten seconds pass.
  std::string terminal;
  const auto readUntil = [&](auto until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!until() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return;
      terminal.append(buf, static_cast<size_t>(n));
    }
  };
  readUntil([&] { return terminal.find("company: fetching settings") != std::string::npos; });
  EXPECT_NE(terminal.find("\rcompany: fetching settings\x1B[K"), std::string::npos) << terminal;
  ::kill(pid, SIGINT);
  readUntil([] { return false; });
  // The child should be gone by now; one that ignores the signal fails the
  // test after ten seconds instead of holding it up.
  int status = 0;
  pid_t reaped = 0;
  for (int tries = 0; tries < 1000 && reaped == 0; ++tries) {
    reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reaped == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(master);
  ASSERT_EQ(reaped, pid) << "still running ten seconds after SIGINT";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(screenAfter(terminal), "interrupted: the export in " + out + "/Acme is incomplete\n");
}

// The notice's handler, in a child of its own: each signal removes the file
// being written, prints the notice set last and ends the process by the
// signal. A signal the process was told to ignore (a background job, nohup)
// stays ignored: no notice, the pending file kept, the work goes on.
TEST(InterruptNotice, RemovesThePendingFileAndSaysSo) {
  for (const bool ignored : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(sig) + (ignored ? " ignored" : ""));
      TempDir dir;
      const std::string temp = dir.write(".company.yml.tmpAbCdEf", "half");
      int pipeFds[2];
      ASSERT_EQ(::pipe(pipeFds), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(pipeFds[0]);
        if (ignored) ::signal(sig, SIG_IGN);
        InterruptNotice notice(pipeFds[1], "interrupted: no export folder was created\n");
        notice.set("interrupted: the export in out/Acme is incomplete\n");
        const platform::PendingFile pending(temp);
        ::raise(sig);
        ::_exit(7);
      }
      ::close(pipeFds[1]);
      std::string said;
      ASSERT_TRUE(posix::readAll(pipeFds[0], said));
      ::close(pipeFds[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(said, "");
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(said, "interrupted: the export in out/Acme is incomplete\n");
      }
      EXPECT_EQ(std::filesystem::exists(temp), ignored);
    }
  }
}
#endif

// ---- A signal at the worst moment ----
//
// The program runs under ptrace, which stops it right after a chosen system
// call has succeeded and sends the signal there: the moment between making
// a file or folder and the program knowing of it, which no timing can hit.
#if defined(__linux__) && !defined(PARLORA_TEST_EMULATOR)

// A system call as the tracer sees it on entry.
struct Syscall {
  uint64_t nr = 0;
  uint64_t args[6] = {};
};

struct TracedRun {
  int status = -1;   // as from waitpid
  std::string err;   // standard error
  std::string skip;  // why it could not be traced; then nothing ran
};

// Runs `argv` with `envp` traced, sends `sig` right after the first system
// call that `pick` chooses has succeeded, and lets it run to its end.
template <class Pick>
TracedRun runSignalledAfter(std::vector<std::string> argv, std::vector<std::string> envp, int sig, Pick pick) {
  TracedRun r;
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    r.skip = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  // Everything the child needs is made before fork: after it, only exec.
  std::vector<char*> args, env;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : envp) env.push_back(e.data());
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errPipe[1], STDERR_FILENO);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  const posix::UniqueFd errRead(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);  // stopped at its exec, or gone
  if (!WIFSTOPPED(status)) {
    r.skip = "the program could not be traced (status " + std::to_string(status) + ")";
    return r;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool sent = false;
  Syscall entered;
  int deliver = 0;
  for (;;) {
    ::ptrace(sent ? PTRACE_CONT : PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal on its way in: let it come
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      entered.nr = info.entry.nr;
      std::copy(std::begin(info.entry.args), std::end(info.entry.args), entered.args);
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && info.exit.is_error == 0 && pick(entered)) {
      ::kill(pid, sig);
      sent = true;
    }
  }
  r.status = status;
  (void)posix::readAll(errRead.get(), r.err);
  if (!sent) ADD_FAILURE() << "the chosen system call never came; stderr: " << r.err;
  return r;
}

std::vector<std::string> dumpEnv(const FakeServer& server) {
  return {"PARLORA_TOKEN=t", "PARLORA_BASE_URL=" + server.url()};
}

// A signal right after the company folder was made: the notice names it.
TEST(DumpInterrupted, RightAfterTheCompanyFolderIsMade) {
  FakeServer server;
  serveCompany(server);
  TempDir dir;
  const std::string out = dir.path().string();
  const TracedRun r = runSignalledAfter({PARLORA_BINARY, "dump", "--out", out}, dumpEnv(server), SIGINT,
                                        [](const Syscall& s) {
#ifdef SYS_mkdir
                                          if (s.nr == SYS_mkdir) return true;
#endif
                                          return s.nr == SYS_mkdirat;
                                        });
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGINT) << r.status << ": " << r.err;
  EXPECT_EQ(r.err, "interrupted: the export in " + out + "/Acme is incomplete\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "Acme"));
}

// A signal right after the temporary file of company.yml was made: it goes
// with the interrupted process.
TEST(DumpInterrupted, RightAfterATemporaryFileIsMade) {
  FakeServer server;
  serveCompany(server);
  TempDir dir;
  const std::string out = dir.path().string();
  const TracedRun r = runSignalledAfter(
      {PARLORA_BINARY, "dump", "company", "--out", out}, dumpEnv(server), SIGTERM, [](const Syscall& s) {
        return s.nr == SYS_openat && (s.args[2] & O_EXCL) != 0;
      });
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM) << r.status << ": " << r.err;
  EXPECT_EQ(r.err, "interrupted: the export in " + out + "/Acme is incomplete\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "Acme")) << "a temporary file was left";
}
#else
TEST(DumpInterrupted, RightAfterTheCompanyFolderIsMade) {
  GTEST_SKIP() << "needs Linux's ptrace, on the machine the program runs on";
}
TEST(DumpInterrupted, RightAfterATemporaryFileIsMade) {
  GTEST_SKIP() << "needs Linux's ptrace, on the machine the program runs on";
}
#endif

}  // namespace
}  // namespace parlora::cli
