// Help and usage texts, byte for byte, and the help command.
#include <gtest/gtest.h>

#include <string>

#include "cli/root.hpp"
#include "cli_run.hpp"

namespace parlora::cli {
namespace {

using testing::runCli;

// The base URL comes from the environment so that the texts do not depend on
// the build's default.
const Environment kEnv = {{"PARLORA_BASE_URL", "https://api.example.test"}};

// The section as subcommands print it. The root does not use it, because there the same flags
// appear merged with --help under "Flags:". The text starts right after the opening parenthesis
// and ends in a newline, so callers can append it without adding one.
const std::string kGlobalFlags = R"(Global Flags:
      --base-url string   API base URL (env PARLORA_BASE_URL) (default "https://api.example.test")
      --pagesize int      optional pagesize (1–100; server default 100)
      --token string      REST API bearer token (env PARLORA_TOKEN)
)";

// Kept apart from the summary because an unknown help topic prints the usage alone. Commands are
// listed alphabetically, and the description column follows the longest name, scheduled-messages,
// with 18 characters and one space. In lists of short names the column does not shrink below 11
// characters and a space, as kSchedulesHelp shows.
const std::string kRootUsage = R"(Usage:
  parlora [command]

Available Commands:
  accounts           List company WhatsApp accounts
  chats              List recent company chats
  collections        List company data collections
  completion         Generate the autocompletion script for the specified shell
  dump               Export company config to a folder (agents, records, WhatsApp accounts)
  help               Help about any command
  messages           List recent messages across all company accounts
  profile            Get company + user profile (no password)
  records            List company data records
  scheduled-messages List scheduled message deliveries for today or tomorrow (UTC)
  schedules          List company message schedules
  send-message       Send a WhatsApp message now, or schedule / repeat it
  settings           Get company settings (commands / auto-start; no tokens)

Flags:
      --base-url string   API base URL (env PARLORA_BASE_URL) (default "https://api.example.test")
  -h, --help              help for parlora
      --pagesize int      optional pagesize (1–100; server default 100)
      --token string      REST API bearer token (env PARLORA_TOKEN)

Use "parlora [command] --help" for more information about a command.
)";

// Must stay below kRootUsage: strings in one source file are initialized in the order they are
// defined, so placed earlier it would read a string not yet constructed.
const std::string kRootHelp =
    "CLI for Parlora company data via /rest-api (accounts, messages, send-message, chats, "
    "collections, records, schedules, scheduled-messages, settings, dump).\n\n" +
    kRootUsage;

// There are two usage lines because schedules both runs by itself and has subcommands. The pointer
// to further help at the end belongs to commands with subcommands. The raw string after the global
// flags opens with a newline, which makes the empty line before that pointer.
const std::string kSchedulesHelp = R"(List company message schedules

Usage:
  parlora schedules [flags]
  parlora schedules [command]

Available Commands:
  create      Create a message schedule (JSON via --body or --file)
  delete      Delete a message schedule
  get         Get one company message schedule
  update      Update a message schedule (JSON via --body or --file)

Flags:
  -h, --help            help for schedules
      --status string   optional status filter (draft|active|paused|completed|cancelled)

)" + kGlobalFlags + R"(
Use "parlora schedules [command] --help" for more information about a command.
)";

// Holds the usage without the summary; the golden cases put the summary in front. A command
// without subcommands ends with the global flags.
const std::string kAccountsUpdateUsage = R"(Usage:
  parlora accounts update <account-id> [flags]

Flags:
      --body string   JSON request body
      --file string   path to JSON request body file
  -h, --help          help for update

)" + kGlobalFlags;

// The word after a flag name shows its kind: strings is split at commas, stringArray is kept
// whole, and a boolean such as --start-agent has none. The parenthesized defaults with a colon are
// part of the descriptions, unlike the quoted (default ".") of dump, which is the flag's actual
// default.
const std::string kSendMessageHelp = R"(Send a message via POST /rest-api/messages.

Provide --recipient (phone, chat UUID, or chat bundle UUID). Optional
--sender is the sending account phone or UUID.

Omit --date to send immediately. Pass --date (YYYY-MM-DD or ISO) and optional
--time (HH:MM) to schedule. Repeat --date for a one-time multi-date schedule.
Pass --repeat (frequency or JSON object) for a recurring schedule.

Pass --attachment PATH (repeatable) to send images. The file is base64-encoded
and posted as attachments[]. content becomes the first-image caption and may
be omitted when attachments are set.

Pass --start-agent on send-now to assign a customer agent so an inbound reply
is handled. Optional --agent-id and --agent-status (AUTO or DRAFT); omitted
values use the company default agent and activate_mode.

Alternatively pass a full JSON body with --body or --file.

Usage:
  parlora send-message [flags]

Flags:
      --agent-id string          company agent UUID (default: company default agent)
      --agent-status string      AUTO or DRAFT (default: company activate_mode)
      --attachment stringArray   image file path (repeatable; sent as base64)
      --body string              full JSON body (alternative to flags)
      --content string           message body
      --date strings             YYYY-MM-DD or ISO datetime (repeatable)
      --file string              path to JSON body file
  -h, --help                     help for send-message
      --recipient string         phone, chat UUID, or chat bundle UUID
      --repeat string            frequency (weekly) or JSON schedule-config object
      --sender string            sending account phone or UUID
      --start-agent              assign a customer agent after send-now
      --time string              HH:MM applied to each date
      --timezone string          schedule timezone (default UTC)

)" + kGlobalFlags;

// A raw string ends at the first closing parenthesis followed directly by a double quote. The
// default shown here has the two in the opposite order, so the plain delimiter works; a text with
// that sequence would need a longer delimiter.
const std::string kDumpHelp = R"(Export a company account from /rest-api into a portable folder tree.

Scopes (optional; default all): company, agents, records, whatsapp_accounts, all.

Layout under --out/{company-name}/:
  company.yml
  agents/{name}/agent.yml
  agents/{name}/instructions.md
  agents/{name}/functions/{fn}.yml
  agents/{name}/functions/{fn}_code.js   # CODE handlers
  records/{collection}/collection.yml
  records/{collection}/{collection}_items.csv
  whatsapp_accounts/{phone}.yaml

Usage:
  parlora dump [scopes...] [flags]

Flags:
  -h, --help         help for dump
      --out string   output directory (company folder is created inside) (default ".")

)" + kGlobalFlags;

// Shows how the flag column is computed: "--date string" has 13 characters and three spaces
// follow, so --help with its 6 gets ten. Flags without a short letter are indented by six, which
// lines up the long names.
const std::string kScheduledMessagesHelp = R"(List wa_auto_scheduled_messages rows for this company.

Optional --date YYYY-MM-DD (UTC) defaults to today. Only today or tomorrow
are allowed; further dates return a validation error.

Usage:
  parlora scheduled-messages [flags]
  parlora scheduled-messages [command]

Available Commands:
  delete      Delete one pending scheduled-message delivery

Flags:
      --date string   UTC calendar day YYYY-MM-DD (today or tomorrow only; default today)
  -h, --help          help for scheduled-messages

)" + kGlobalFlags + R"(
Use "parlora scheduled-messages [command] --help" for more information about a command.
)";

// Unlike schedules, completion has no usage line ending in [flags], because without a subcommand
// it does nothing but print this help.
const std::string kCompletionHelp = R"(Generate the autocompletion script for parlora for the specified shell.
See each sub-command's help for details on how to use the generated script.

Usage:
  parlora completion [command]

Available Commands:
  bash        Generate the autocompletion script for bash
  fish        Generate the autocompletion script for fish
  powershell  Generate the autocompletion script for powershell
  zsh         Generate the autocompletion script for zsh

Flags:
  -h, --help   help for completion

)" + kGlobalFlags + R"(
Use "parlora completion [command] --help" for more information about a command.
)";

// The help command takes the path of another command as its words and has no subcommands, so the
// closing pointer is absent.
const std::string kHelpHelp = R"(Help provides help for any command in the application.
Simply type parlora help [path to command] for full details.

Usage:
  parlora help [command] [flags]

Flags:
  -h, --help   help for help

)" + kGlobalFlags;

TEST(Help, RootHelpForEveryWayOfAsking) {
  // Besides the plain requests, a command line with no command word counts as asking for help:
  // flags alone are not enough to run anything, and x after the double dash is not looked up as a
  // command, so it raises no error.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--help"}, {"-h"}, {"help"}, {"--", "x"}, {"--token", "t"}, {"--help=true"}}) {
    const auto r = runCli(args, kEnv);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, kRootHelp) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "");
  }
}

// Compares whole outputs, so a changed space or line break fails. The --help flag and the help
// command must give identical bytes, which is why both ways share one expected string. An unknown
// word after completion gives its help with status 0, while an extra word after accounts is an
// error.
TEST(Help, GoldenTextsOfCommands) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{"schedules", "--help"}, kSchedulesHelp},
      {{"help", "schedules"}, kSchedulesHelp},
      {{"accounts", "update", "-h"},
       "Update WhatsApp account online schedule (JSON via --body or --file)\n\n" +
           kAccountsUpdateUsage},
      {{"help", "accounts", "update"},
       "Update WhatsApp account online schedule (JSON via --body or --file)\n\n" +
           kAccountsUpdateUsage},
      {{"send-message", "--help"}, kSendMessageHelp},
      {{"dump", "--help"}, kDumpHelp},
      {{"scheduled-messages", "--help"}, kScheduledMessagesHelp},
      {{"completion"}, kCompletionHelp},
      {{"completion", "anything"}, kCompletionHelp},
      {{"help", "help"}, kHelpHelp},
      // The help flag wins over missing arguments and required flags.
      {{"schedules", "get", "--help"},
       "Get one company message schedule\n\nUsage:\n  parlora schedules get <schedule-id> "
       "[flags]\n\nFlags:\n  -h, --help   help for get\n\n" + kGlobalFlags},
  };
  for (const Case& c : cases) {
    const auto r = runCli(c.args, kEnv);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(c.args);
    // Help that was asked for goes to standard output, and the next check makes sure that nothing
    // is written to standard error as well.
    EXPECT_EQ(r.out, c.want) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "") << ::testing::PrintToString(c.args);
  }
}

// Pins just the first line and the part from the usage on; the instructions between them may
// change without touching this test.
TEST(Help, ShellSubcommandListsItsFlag) {
  const auto r = runCli({"completion", "zsh", "--help"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Generate the autocompletion script for the zsh shell.\n"));
  // The leading newline in the searched text makes sure that the heading starts a line of its own.
  EXPECT_NE(r.out.find("\nUsage:\n  parlora completion zsh [flags]\n\nFlags:\n"
                       "  -h, --help              help for zsh\n"
                       "      --no-descriptions   disable completion descriptions\n\n" +
                       kGlobalFlags),
            std::string::npos)
      << r.out;
}

// Asking about an unknown topic differs from running an unknown command: the status is 0, there is
// no "Error:" prefix and no suggestion, and the root usage follows. Standard output stays empty,
// so a script reading it gets no text.
TEST(Help, UnknownHelpTopicGoesToStandardErrorWithStatusZero) {
  auto r = runCli({"help", "nosuch"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Unknown help topic [`nosuch`]\n" + kRootUsage);

  r = runCli({"help", "no", "such"}, kEnv);
  // Words are quoted one by one and joined by a space, so an empty word remains visible as a pair
  // of back quotes in the next case.
  EXPECT_EQ(r.err, "Unknown help topic [`no` `such`]\n" + kRootUsage);
  r = runCli({"help", ""}, kEnv);
  EXPECT_EQ(r.err, "Unknown help topic [``]\n" + kRootUsage);
  // The request command exists only when named as the command itself.
  r = runCli({"help", "__complete"}, kEnv);
  EXPECT_EQ(r.err, "Unknown help topic [`__complete`]\n" + kRootUsage);
  // A word that cannot be back-quoted is double-quoted instead.
  r = runCli({"help", "a`b"}, kEnv);
  EXPECT_EQ(r.err, "Unknown help topic [\"a`b\"]\n" + kRootUsage);
  // Control characters the back quotes leave are escaped.
  r = runCli({"help", "a\xC2\x9B"}, kEnv);
  EXPECT_EQ(r.err, "Unknown help topic [`a\\u009b`]\n" + kRootUsage);
}

// The base URL shows its effective value as default, but a token taken from the environment must
// not appear in help output, which is easily copied or logged.
TEST(Help, TokenNeverShowsADefault) {
  const auto r = runCli({"--help"}, {{"PARLORA_TOKEN", "s3cret-token"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("s3cret-token"), std::string::npos);
  // The newline at the end of the searched text matters: it proves that nothing, not even an empty
  // default, follows the description.
  EXPECT_NE(r.out.find("      --token string      REST API bearer token (env PARLORA_TOKEN)\n"),
            std::string::npos);
}

// An empty variable has to behave like a missing one, so both environments must show the same
// default. The expected text is built from the constant, which keeps the test valid for a build
// with another URL.
TEST(Help, BaseURLDefaultComesFromTheBuildUnlessTheEnvironmentSetsIt) {
  // Starting with a std::string makes the additions join text, since + does not concatenate a
  // literal with another plain character array or pointer.
  const std::string fromBuild = std::string("(default \"") + DefaultBaseURL + "\")\n";
  for (const Environment& env : {Environment{}, Environment{{"PARLORA_BASE_URL", ""}}}) {
    const auto r = runCli({"--help"}, env);
    EXPECT_NE(r.out.find("(env PARLORA_BASE_URL) " + fromBuild), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace parlora::cli
