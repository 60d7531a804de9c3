// The completion request protocol, the completion scripts, and the scripts
// at work in real bash, zsh and fish.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "testkit/process.hpp"
#include "testkit/tempdir.hpp"

namespace parlora::cli {
namespace {

using testing::runCli;

// Checks shell completion at three levels: the raw request output, the generated script text, and
// the scripts run in bash, zsh and fish. The first two levels call the program through `runCli`
// and compare its streams. For the third, `runShell` writes a driver script to a temporary folder
// and starts the shell there. The driver loads the output of `parlora completion`, asks for the
// candidates of the same three command lines and prints them as "line|candidate". A shell that is
// not installed skips its test, and on Windows all three are skipped.
TEST(CompleteRequest, CandidatesAndDirective) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // In each case the last argument is the word being completed and those before it are already
  // typed. The expected text is one candidate per line, with a tab and the description under
  // `__complete`, then a closing line with a colon and the directive number. So "sch" gives two
  // candidates and ":4", while the value of `--out` gives no candidate and ":0".
  const Case cases[] = {
      {{"__complete", "sch"},
       "scheduled-messages\tList scheduled message deliveries for today or tomorrow (UTC)\n"
       "schedules\tList company message schedules\n:4\n"},
      {{"__completeNoDesc", "sch"}, "scheduled-messages\nschedules\n:4\n"},
      {{"__completeNoDesc", ""},
       "accounts\nchats\ncollections\ncompletion\ndump\nhelp\nmessages\nprofile\nrecords\n"
       "scheduled-messages\nschedules\nsend-message\nsettings\n:4\n"},
      {{"__complete", "schedules", ""},
       "create\tCreate a message schedule (JSON via --body or --file)\n"
       "delete\tDelete a message schedule\n"
       "get\tGet one company message schedule\n"
       "update\tUpdate a message schedule (JSON via --body or --file)\n:4\n"},
      {{"__complete", "send-message", "--at"},
       "--attachment\timage file path (repeatable; sent as base64)\n:4\n"},
      {{"__completeNoDesc", "records", "create", "-"},
       "--base-url\n--collection\n--data\n--description\n--help\n-h\n--name\n--pagesize\n"
       "--title\n--token\n:4\n"},
      // Flags already given are not offered again, repeatable ones are.
      {{"__completeNoDesc", "send-message", "--date", "d", "--agent-id=x", "--a"},
       "--agent-status\n--attachment\n:4\n"},
      {{"__completeNoDesc", "send-message", "--date", "d", "--d"}, "--date\n:4\n"},
      {{"__complete", "accounts", "--h"}, "--help\thelp for accounts\n:4\n"},
      // Global options before the command word are passed over.
      {{"__completeNoDesc", "--token", "t", "accounts", "u"}, "update\n:4\n"},
      // A flag's value: no candidate, the shell may complete file names.
      {{"__complete", "dump", "--out", ""}, ":0\n"},
      {{"__complete", "dump", "--out="}, ":0\n"},
      // Typed words are read by the parser's rule: a flag the command does not
      // know takes the next word as its value, as does a one-letter flag of
      // one character; a flag's value is never itself a flag.
      {{"__completeNoDesc", "accounts", "--nope", ""}, ":0\n"},
      {{"__completeNoDesc", "-\u00e9", ""}, ":0\n"},
      {{"__completeNoDesc", "accounts", "--token", "--pagesize", ""}, "messages\nupdate\n:4\n"},
      {{"__completeNoDesc", "dump", "a"}, "agents\nall\n:4\n"},
      {{"__completeNoDesc", "help", "accounts", ""}, "messages\nupdate\n:4\n"},
      {{"__complete", "nosuch", ""}, ":1\n"},
      {{"__complete"}, "accounts\tList company WhatsApp accounts\nchats\tList recent company chats\n"
                       "collections\tList company data collections\ncompletion\tGenerate the "
                       "autocompletion script for the specified shell\ndump\tExport company config "
                       "to a folder (agents, records, WhatsApp accounts)\nhelp\tHelp about any "
                       "command\nmessages\tList recent messages across all company accounts\n"
                       "profile\tGet company + user profile (no password)\nrecords\tList company "
                       "data records\nscheduled-messages\tList scheduled message deliveries for "
                       "today or tomorrow (UTC)\nschedules\tList company message schedules\n"
                       "send-message\tSend a WhatsApp message now, or schedule / repeat it\n"
                       "settings\tGet company settings (commands / auto-start; no tokens)\n:4\n"},
  };
  // Even the unknown command, which answers ":1", has to exit with 0 and leave stderr empty: the
  // outcome is carried by the directive line, not by the exit status.
  for (const Case& c : cases) {
    const auto r = runCli(c.args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.want) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "");
  }
}

TEST(CompleteRequest, NeverListedNorSuggested) {
  auto r = runCli({"--help"});
  // This search covers `__completeNoDesc` too, since that name begins with the same text.
  EXPECT_EQ(r.out.find("__complete"), std::string::npos);
  // One letter short of the real name, so a suggestion by similarity would be likely to pick it.
  r = runCli({"__complet"});
  EXPECT_EQ(r.status, 1);
  // The whole of stderr is compared, so a suggestion line anywhere in the message would fail the
  // test.
  EXPECT_EQ(r.err, "Error: unknown command \"__complet\" for \"parlora\"\nRun 'parlora --help' for usage.\n");
}

TEST(CompletionScripts, EveryShellWithAndWithoutDescriptions) {
  struct Case {
    const char* shell;
    const char* marker;
  };
  // Each marker is the piece of text with which that shell ties a completion to a command, so it
  // also shows that the script for the right shell came out.
  const Case cases[] = {{"bash", "complete -F __parlora_complete parlora"},
                        {"zsh", "#compdef parlora"},
                        {"fish", "complete -c parlora"},
                        {"powershell", "Register-ArgumentCompleter -Native -CommandName 'parlora'"}};
  for (const Case& c : cases) {
    auto r = runCli({"completion", c.shell});
    EXPECT_EQ(r.status, 0) << c.shell;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.marker), std::string::npos) << c.shell;
    // The blanks on both sides matter: without them the search would also match
    // `__completeNoDesc`. The next check has no blanks, so it finds that name anywhere in the
    // script.
    EXPECT_NE(r.out.find(" __complete "), std::string::npos) << c.shell;
    EXPECT_EQ(r.out.find("__completeNoDesc"), std::string::npos) << c.shell;
    // A name still standing between @ signs would mean that a substitution was missed in the
    // script.
    for (const char* placeholder : {"@PROGRAM@", "@IDENT@", "@REQUEST@"}) {
      EXPECT_EQ(r.out.find(placeholder), std::string::npos) << c.shell;
    }

    r = runCli({"completion", c.shell, "--no-descriptions"});
    EXPECT_EQ(r.status, 0) << c.shell;
    EXPECT_NE(r.out.find(" __completeNoDesc "), std::string::npos) << c.shell;
  }
}

// ---- The scripts in real shells ----

#ifdef _WIN32
// bash, zsh and fish are Linux programs here; they cannot run the Windows build.
TEST(ShellCompletion, Bash) { GTEST_SKIP() << "bash, zsh and fish do not run the Windows build"; }
// These skipped tests bear the same names as the real ones in the other branch, so the list of
// tests does not differ between platforms.
TEST(ShellCompletion, Zsh) { GTEST_SKIP() << "bash, zsh and fish do not run the Windows build"; }
TEST(ShellCompletion, Fish) { GTEST_SKIP() << "bash, zsh and fish do not run the Windows build"; }
#else

// Relies on the exit status of `command -v`, which is 0 when the shell can resolve the name. The
// name goes into the command unquoted, so it has to be a plain word.
bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// `status` stays -1 unless the shell exits normally, and `out` holds stdout and stderr mixed,
// which is why the tests print it when a status is wrong.
struct ShellRun {
  int status = -1;
  std::string out;
};

// Runs `interpreter script` in a clean environment whose HOME and XDG
// folders are inside `dir` and whose PATH finds the built program first.
ShellRun runShell(const testkit::TempDir& dir, const std::string& interpreter,
                  const std::string& script, const std::vector<std::string>& args = {}) {
  const std::string scriptPath = dir.write("script", script);
  const std::string home = (dir.path() / "home").string();
  // The folder must exist before the command runs: the command starts with `cd` into it, and `&&`
  // would keep the interpreter from starting if that failed.
  std::filesystem::create_directories(home);
  const std::string bin = std::filesystem::path(testkit::toolBinary()).parent_path().string();
  // `env -i` drops the caller's variables, so personal shell settings cannot change the
  // candidates. `timeout` ends a shell that hangs after 60 seconds, which then shows up as a
  // nonzero status. Paths are put in single quotes and must not contain one.
  std::string cmd = "cd '" + home + "' && env -i HOME='" + home + "' ZDOTDIR='" + home +
                    "' XDG_CONFIG_HOME='" + home + "/.config' XDG_DATA_HOME='" + home +
                    "/.local/share' XDG_CACHE_HOME='" + home + "/.cache' XDG_RUNTIME_DIR='" + home +
                    "' TERM=dumb PATH='" + bin + ":/usr/bin:/bin' timeout 60 " + interpreter + " '" +
                    scriptPath + "'";
  // The quotes keep "parlora schedules " one argument with its trailing blank, which is what makes
  // the shell complete a new word. An argument must not contain a single quote itself.
  for (const auto& a : args) cmd += " '" + a + "'";
  // The order counts: stdout goes to the file first and stderr then follows it there. A second run
  // in the same folder overwrites the file.
  cmd += " >'" + (dir.path() / "out").string() + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  ShellRun r;
  // `std::system` returns a wait status here, not an exit code, so it has to be unpacked. A run
  // ended by a signal becomes -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read("out");
  return r;
}

// Completes each line in bash by calling the function that the script
// registered for parlora; prints "line|candidate" for each candidate.
const char* kBashDriver = R"SH(
[[ $1 == with-bash-completion ]] && source /usr/share/bash-completion/bash_completion
source <(parlora completion bash $2)
fn=$(complete -p parlora | sed -E 's/.*-F ([^ ]+) .*/\1/')
try() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMPREPLY=()
  "$fn" parlora "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  local c
  for c in "${COMPREPLY[@]}"; do printf '%s|%s\n' "$1" "$c"; done
}
try "parlora sch"
try "parlora schedules "
try "parlora send-message --at"
)SH";

TEST(ShellCompletion, Bash) {
  if (!haveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  const std::string plain =
      "parlora sch|scheduled-messages\n"
      "parlora sch|schedules\n"
      "parlora schedules |create\n"
      "parlora schedules |delete\n"
      "parlora schedules |get\n"
      "parlora schedules |update\n"
      "parlora send-message --at|--attachment\n";
  // Descriptions start two columns after the longest candidate: "scheduled-messages" has 18
  // characters, so "schedules" with 9 is followed by 11 blanks. A sole candidate such as
  // `--attachment` has no description, because bash puts a single match into the command line as
  // it stands.
  const std::string described =
      "parlora sch|scheduled-messages  (List scheduled message deliveries for today or tomorrow (UTC))\n"
      "parlora sch|schedules           (List company message schedules)\n"
      "parlora schedules |create  (Create a message schedule (JSON via --body or --file))\n"
      "parlora schedules |delete  (Delete a message schedule)\n"
      "parlora schedules |get     (Get one company message schedule)\n"
      "parlora schedules |update  (Update a message schedule (JSON via --body or --file))\n"
      "parlora send-message --at|--attachment\n";
  const bool haveBashCompletion =
      std::filesystem::exists("/usr/share/bash-completion/bash_completion");
  // The script has to give the same result with and without the bash-completion library loaded.
  // The mode is the driver's first argument, and the second is handed on to `parlora completion
  // bash`.
  for (const std::string mode : {"plain", "with-bash-completion"}) {
    if (mode != "plain" && !haveBashCompletion) continue;
    testkit::TempDir dir;
    ShellRun r = runShell(dir, "bash", kBashDriver, {mode, ""});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, described) << mode;
    r = runShell(dir, "bash", kBashDriver, {mode, "--no-descriptions"});
    EXPECT_EQ(r.out, plain) << mode;
  }
}

// Drives an interactive zsh through a pseudo-terminal: loads the script after
// compinit, types the line and a tab, and prints every match that the
// completion system was given.
const char* kZshInner = R"SH(
PROMPT='> '
autoload -Uz compinit
compinit -u -d "$HOME/.zcompdump"
source <(parlora completion zsh)
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return
  fi
  local -a __hits
  builtin compadd -A __hits "$@"
  local h
  for h in "${__hits[@]}"; do print -r -- "CANDIDATE:$h"; done
  builtin compadd "$@"
}
_parlora_test_done() { print -r -- "COMPLETION-DONE"; }
comppostfuncs=(_parlora_test_done)
bindkey '^I' complete-word
)SH";

// Starts a fresh inner zsh on a pseudo-terminal for each line. The terminal echoes the command
// sent, so the ready mark is computed: the echo holds `$((40+2))` and only the executed `print`
// yields READY-42. The line and a tab are then sent without a newline, so it is completed but
// never run. Output is read up to COMPLETION-DONE, and `sort -u` removes repeated matches and
// fixes their order. While nothing arrives, 600 tries of 0.05 seconds make a wait of about 30
// seconds.
const char* kZshOuter = R"SH(
zmodload zsh/zpty
# Reads from the terminal until the text read so far holds $1, and prints it.
readUntil() {
  local all="" line
  integer tries=0
  while (( tries++ < 600 )); do
    if zpty -r -t z line; then
      all+=$line
      [[ $all == *$1* ]] && { print -r -- "$all"; return 0; }
    else
      sleep 0.05
    fi
  done
  print -r -- "$all"
  return 1
}
inner=$1
shift
for typed in "$@"; do
  zpty z "zsh -f -i"
  zpty -w z "source ${(q)inner}; print READY-\$((40+2))"
  readUntil READY-42 >/dev/null || { print "zsh did not start"; exit 1; }
  zpty -w -n z "$typed"$'\t'
  readUntil COMPLETION-DONE | tr -d '\r' | grep -a -o 'CANDIDATE:[^ ]*' | sort -u |
    sed "s/^CANDIDATE:/$typed|/"
  zpty -d z
done
)SH";

TEST(ShellCompletion, Zsh) {
  if (!haveProgram("zsh")) GTEST_SKIP() << "zsh is not installed";
  testkit::TempDir dir;
  // Needs a name other than "script" and "out", which `runShell` writes in the same folder.
  const std::string inner = dir.write("inner.zsh", kZshInner);
  // The driver takes the first argument as the file to source in the inner shell and types each of
  // the others.
  const ShellRun r = runShell(dir, "zsh -f", kZshOuter,
                              {inner, "parlora sch", "parlora schedules ", "parlora send-message --at"});
  EXPECT_EQ(r.status, 0) << r.out;
  // No descriptions appear although the script was generated with them: the wrapped `compadd`
  // collects the matches alone.
  EXPECT_EQ(r.out,
            "parlora sch|scheduled-messages\n"
            "parlora sch|schedules\n"
            "parlora schedules |create\n"
            "parlora schedules |delete\n"
            "parlora schedules |get\n"
            "parlora schedules |update\n"
            "parlora send-message --at|--attachment\n");
}

TEST(ShellCompletion, Fish) {
  if (!haveProgram("fish")) GTEST_SKIP() << "fish is not installed";
  testkit::TempDir dir;
  // `complete -C` makes fish itself print the completions of a line, so no terminal or key press
  // is needed. `$argv` passes the test's extra arguments on to `parlora completion fish`.
  const char* driver = R"SH(
parlora completion fish $argv | source
for line in "parlora sch" "parlora schedules " "parlora send-message --at"
    for candidate in (complete -C "$line")
        echo "$line|$candidate"
    end
end
)SH";
  ShellRun r = runShell(dir, "fish --no-config", driver);
  EXPECT_EQ(r.status, 0) << r.out;
  // Fish separates candidate and description by a tab and, unlike the bash script, shows the
  // description for a sole candidate too.
  EXPECT_EQ(r.out,
            "parlora sch|scheduled-messages\tList scheduled message deliveries for today or tomorrow (UTC)\n"
            "parlora sch|schedules\tList company message schedules\n"
            "parlora schedules |create\tCreate a message schedule (JSON via --body or --file)\n"
            "parlora schedules |delete\tDelete a message schedule\n"
            "parlora schedules |get\tGet one company message schedule\n"
            "parlora schedules |update\tUpdate a message schedule (JSON via --body or --file)\n"
            "parlora send-message --at|--attachment\timage file path (repeatable; sent as base64)\n");
  // With the option, the tab has to go along with the description, so each line ends right after
  // the candidate.
  r = runShell(dir, "fish --no-config", driver, {"--no-descriptions"});
  EXPECT_EQ(r.out,
            "parlora sch|scheduled-messages\nparlora sch|schedules\nparlora schedules |create\n"
            "parlora schedules |delete\nparlora schedules |get\nparlora schedules |update\n"
            "parlora send-message --at|--attachment\n");
}
#endif

}  // namespace
}  // namespace parlora::cli
