// Command resolution, flag parsing, argument and required-flag checks, the
// parser's messages as they are reported, and suggestions.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "cli/framework.hpp"
#include "cli/root.hpp"
#include "cli_run.hpp"

namespace parlora::cli {
namespace {

using testing::CliRun;
using testing::runCli;

// The usage text prints the base URL as the default of --base-url, so a run that produces an error
// and the run that fetches the usage to compare it with have to share one environment.
const Environment kEnv = {{"PARLORA_BASE_URL", "https://api.example.test"}};

// Takes the words of a command path and gets its usage by running the program with --help added
// and cutting away what stands before "Usage:". An empty path gives the usage of the root. Tests
// that compare against it check that an error and the help agree with each other; the wording
// itself is pinned in test_help.cpp.
std::string usageOf(const std::vector<std::string>& helpArgs) {
  std::vector<std::string> args = helpArgs;
  args.push_back("--help");
  const CliRun r = runCli(args, kEnv);
  // The help text is the summary (or description), an empty line, the usage.
  const size_t at = r.out.find("Usage:\n");
  // The help text must contain the usage heading: with find() at npos, substr throws and the
  // calling test fails.
  return r.out.substr(at);
}

// What a handler saw.
struct Seen {
  // Tells a run that reached the handler from one that merely printed help, since both end with
  // status 0.
  bool ran = false;
  GlobalOptions globals;
  // The positional words left over once the command words, the flags and the flag values are taken
  // out.
  std::vector<std::string> args;
  // This field and the three after it come from flags of send-message. For a command without these
  // flags they take the values of a default Flag.
  std::vector<std::string> dates;
  std::vector<std::string> attachments;
  bool startAgent = false;
  std::string content;
};

// Runs `args` with the handler of the command at `path` replaced by one that
// records what it was given.
CliRun runSeen(const std::vector<std::string>& path, const std::vector<std::string>& args, Seen& seen,
               const Environment& env = kEnv) {
  // A new tree is built on every call, so flag values parsed in one run cannot reach the next. The
  // environment enters here, as the source of the defaults for the base URL and the token.
  RootCommand root = buildRoot(env);
  Command* cmd = root.command.get();
  // The path picks the command whose handler is replaced, while the arguments decide which command
  // the parser resolves. The two must name the same command, or the recording handler is not the
  // one that runs. Every word must be an existing child, because the next step goes through the
  // returned pointer.
  for (const auto& name : path) cmd = cmd->child(name);
  // Capturing seen by reference is enough because the handler runs inside the Execute call below,
  // while the caller's object is still alive.
  cmd->handler = [&seen](Context& ctx) {
    // The flags of send-message, looked up here by name; other commands lack them.
    const auto flag = [&](std::string_view name) {
      const Flag* f = ctx.command.findFlag(name);
      // A flag the command does not define reads as a default Flag, which lets one recording
      // handler serve commands as different as dump and send-message.
      return f != nullptr ? *f : Flag{};
    };
    seen.ran = true;
    seen.globals = ctx.globals;
    seen.args = ctx.args;
    seen.dates = flag("date").list;
    seen.attachments = flag("attachment").list;
    seen.startAgent = flag("start-agent").boolean;
    seen.content = flag("content").text;
    // With the handler returning 0, a nonzero status from runSeen points to the parser and not to
    // the command.
    return 0;
  };
  StringOutput out;
  StringOutput err;
  IO io{out, err};
  CliRun r;
  r.status = Execute(root, args, io, Hooks{});
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The empty word is a prefix of every name, so the suggestions are the whole list of root commands
// in registration order, twelve names, with help left out. A new root command that may be
// suggested has to be added here as well.
const std::string kEmptyWordError =
    "Error: unknown command \"\" for \"parlora\"\n\nDid you mean this?\n\taccounts\n\tmessages\n"
    "\tsend-message\n\tchats\n\tcollections\n\trecords\n\tschedules\n\tscheduled-messages\n"
    "\tsettings\n\tprofile\n\tdump\n\tcompletion\n\nRun 'parlora --help' for usage.\n";

// An unknown first word is reported without the usage text, just with a pointer to the root help.
// If there are suggestions, an empty line follows them; if there are none, the pointer comes
// directly after the error line. "acounts" is one letter away from accounts and gets a suggestion,
// while "hlp" is as close to help and gets none.
TEST(Parser, UnknownFirstCommandWordPointsToTheRootHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In the --pagesize case, 5 is consumed as the flag's value and --help takes nothing, so the
  // tab-containing word is the first command word. Its error wins over the help request, and the
  // tab is printed as the two characters \t.
  const Case cases[] = {
      {{"acounts"},
       "Error: unknown command \"acounts\" for \"parlora\"\n\nDid you mean this?\n\taccounts\n\n"
       "Run 'parlora --help' for usage.\n"},
      {{"nosuchthing"}, "Error: unknown command \"nosuchthing\" for \"parlora\"\nRun 'parlora --help' for usage.\n"},
      // Registration order; a lower-case prefix counts; completion can be suggested, help never.
      {{"SCHED"},
       "Error: unknown command \"SCHED\" for \"parlora\"\n\nDid you mean this?\n\tschedules\n"
       "\tscheduled-messages\n\nRun 'parlora --help' for usage.\n"},
      {{"hlp"}, "Error: unknown command \"hlp\" for \"parlora\"\nRun 'parlora --help' for usage.\n"},
      {{"completio"},
       "Error: unknown command \"completio\" for \"parlora\"\n\nDid you mean this?\n\tcompletion\n\n"
       "Run 'parlora --help' for usage.\n"},
      {{"dumpp", "x"},
       "Error: unknown command \"dumpp\" for \"parlora\"\n\nDid you mean this?\n\tdump\n\n"
       "Run 'parlora --help' for usage.\n"},
      // Flags before the word are passed over, with the values they take.
      {{"--pagesize", "5", "--help", "bad\tword"},
       "Error: unknown command \"bad\\tword\" for \"parlora\"\nRun 'parlora --help' for usage.\n"},
      // The empty word is a command word; every listed command has its prefix.
      {{""}, kEmptyWordError},
      {{"", "accounts"}, kEmptyWordError},
      {{"--token", "t", "", "accounts"}, kEmptyWordError},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli(c.args, kEnv);
    // EXPECT lets the loop go on after a mismatch, so one run shows all failing rows; the printed
    // arguments tell which row it was.
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
}

// The command is resolved first and its flags are parsed afterwards, so even a fault in a flag
// standing before the command word shows that command's usage. Unlike a misspelled first word,
// these faults print the full usage and no suggestions.
TEST(Parser, OtherFaultsShowTheUsageOfTheResolvedCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> usageOf;  // the resolved command
  };
  // For grouped letters the message quotes the rest of the group from the faulty letter on: -hx is
  // reported as -x, since h was already accepted. It also shows that a fault after a help flag
  // beats the help. 9223372036854775808 is one more than the largest 64-bit signed integer, hence
  // out of range and not a syntax error.
  const Case cases[] = {
      {{"accounts", "extra"}, "unknown command \"extra\" for \"parlora accounts\"", {"accounts"}},
      {{"schedules", "get"}, "accepts 1 arg(s), received 0", {"schedules", "get"}},
      {{"schedules", "get", "a", "b"}, "accepts 1 arg(s), received 2", {"schedules", "get"}},
      // The unknown flag took "x" as its value; "accounts" was still found.
      {{"--nope", "x", "accounts"}, "unknown flag: --nope", {"accounts"}},
      {{"accounts", "--nope"}, "unknown flag: --nope", {"accounts"}},
      {{"accounts", "--nope=1"}, "unknown flag: --nope", {"accounts"}},
      {{"records", "get", "r1", "--collection", "c"}, "unknown flag: --collection", {"records", "get"}},
      {{"accounts", "-x"}, "unknown shorthand flag: 'x' in -x", {"accounts"}},
      {{"accounts", "-hx"}, "unknown shorthand flag: 'x' in -x", {"accounts"}},
      // A flag letter is a character, not a byte; "-é" is a two-character
      // one-letter flag and takes the next word, so the root is reached.
      {{"-\u00e9"}, "unknown shorthand flag: '\u00e9' in -\u00e9", {}},
      {{"-\u00e9", "accounts"}, "unknown shorthand flag: '\u00e9' in -\u00e9", {}},
      {{"accounts", "-h\u00e9x"}, "unknown shorthand flag: '\u00e9' in -\u00e9x", {"accounts"}},
      {{"accounts", "-\xff"}, "unknown shorthand flag: '\\xff' in -\xff", {"accounts"}},
      {{"accounts", "--pagesize"}, "flag needs an argument: --pagesize", {"accounts"}},
      {{"--pagesize", "abc", "accounts"},
       "invalid argument \"abc\" for \"--pagesize\" flag: parsing \"abc\": invalid syntax",
       {"accounts"}},
      {{"accounts", "--pagesize="},
       "invalid argument \"\" for \"--pagesize\" flag: parsing \"\": invalid syntax",
       {"accounts"}},
      {{"accounts", "--pagesize", "9223372036854775808"},
       "invalid argument \"9223372036854775808\" for \"--pagesize\" flag: parsing "
       "\"9223372036854775808\": value out of range",
       {"accounts"}},
      {{"send-message", "--start-agent=maybe"},
       "invalid argument \"maybe\" for \"--start-agent\" flag: parsing \"maybe\": invalid syntax",
       {"send-message"}},
      {{"send-message", "--date", "a\"b"},
       "invalid argument \"a\\\"b\" for \"--date\" flag: bare \" in non-quoted field",
       {"send-message"}},
      {{"accounts", "---x"}, "bad flag syntax: ---x", {"accounts"}},
      // The bytes of the command line are echoed with their controls escaped.
      {{"accounts", "--\x1b]0;PWNED\x07"}, "unknown flag: --\\x1b]0;PWNED\\a", {"accounts"}},
      {{"accounts", "---\xC2\x9B" "2J"}, "bad flag syntax: ---\\u009b2J", {"accounts"}},
      {{"accounts", "-\x7f"}, "unknown shorthand flag: '\\x7f' in -\\x7f", {"accounts"}},
      {{"accounts", "--=x"}, "bad flag syntax: --=x", {"accounts"}},
      {{"collections", "create"}, "required flag(s) \"name\" not set", {"collections", "create"}},
      {{"records", "create"}, "required flag(s) \"collection\", \"name\" not set", {"records", "create"}},
      {{"records", "create", "--name", "n"}, "required flag(s) \"collection\" not set",
       {"records", "create"}},
      // Argument counts are checked before required flags.
      {{"records", "create", "extra"}, "unknown command \"extra\" for \"parlora records create\"",
       {"records", "create"}},
      // A boolean flag does not take the next word, which then is a positional word.
      {{"send-message", "--start-agent", "false"},
       "unknown command \"false\" for \"parlora send-message\"", {"send-message"}},
      {{"completion", "bash", "extra"}, "unknown command \"extra\" for \"parlora completion bash\"",
       {"completion", "bash"}},
  };
  for (const Case& c : cases) {
    const CliRun r = runCli(c.args, kEnv);
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    // The usage already ends in a newline, so the one added here leaves an empty line at the end
    // of the error output.
    EXPECT_EQ(r.err, "Error: " + c.message + "\n" + usageOf(c.usageOf) + "\n")
        << ::testing::PrintToString(c.args);
  }
}

// Checks literal text at both ends instead of calling usageOf, which pins that the usage follows
// the error line directly, without the summary that opens the root help.
TEST(Parser, FaultsOnTheRootShowItsUsage) {
  const CliRun r = runCli({"--nope"}, kEnv);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: unknown flag: --nope\nUsage:\n  parlora [command]\n\n"
                                "Available Commands:\n"));
  EXPECT_TRUE(r.err.ends_with("Use \"parlora [command] --help\" for more information about a "
                              "command.\n\n"));
}

// A required flag counts as given once it appears on the command line, whatever its value.
// Rejecting an empty name is therefore not the parser's task.
TEST(Parser, RequiredFlagGivenEmptyCounts) {
  Seen seen;
  const CliRun r = runSeen({"collections", "create"}, {"collections", "create", "--name", ""}, seen);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(seen.ran);
}

// A flag on the command line beats the environment, and the environment beats the built-in
// default. An empty PARLORA_BASE_URL counts as unset, but an empty --token is a real value and
// hides the token from the environment.
TEST(Parser, GlobalOptionsAnywhereAndTheirDefaults) {
  struct Case {
    std::vector<std::string> args;
    Environment env;
    GlobalOptions want;
  };
  // Values reach the handler as typed: the trailing slash of the URL, a token made of spaces and a
  // page size of -5 all pass the parser unchanged. A page size of 0 is what the handler sees when
  // the flag is absent.
  const Case cases[] = {
      {{"chats", "search", "acme"}, {}, {DefaultBaseURL, "", 0}},
      {{"chats", "search", "acme"}, {{"PARLORA_BASE_URL", ""}}, {DefaultBaseURL, "", 0}},
      {{"chats", "search", "acme"},
       {{"PARLORA_BASE_URL", "http://env.test/"}, {"PARLORA_TOKEN", "envtok"}},
       {"http://env.test/", "envtok", 0}},
      {{"--pagesize", "20", "chats", "search", "--base-url=http://flag.test", "acme"},
       {{"PARLORA_BASE_URL", "http://env.test"}},
       {"http://flag.test", "", 20}},
      {{"chats", "--token", "", "search", "acme"}, {{"PARLORA_TOKEN", "envtok"}}, {DefaultBaseURL, "", 0}},
      {{"chats", "search", "acme", "--token", "   "}, {}, {DefaultBaseURL, "   ", 0}},
      {{"chats", "search", "--pagesize=-5", "acme"}, {}, {DefaultBaseURL, "", -5}},
  };
  for (const Case& c : cases) {
    Seen seen;
    const CliRun r = runSeen({"chats", "search"}, c.args, seen, c.env);
    // ASSERT ends the whole test at the first failing case, because the recorded values mean
    // nothing if the handler did not run.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen.args, std::vector<std::string>{"acme"});
    EXPECT_EQ(seen.globals.baseURL, c.want.baseURL) << ::testing::PrintToString(c.args);
    EXPECT_EQ(seen.globals.token, c.want.token) << ::testing::PrintToString(c.args);
    EXPECT_EQ(seen.globals.pagesize, c.want.pagesize) << ::testing::PrintToString(c.args);
  }
}

// These runs use dump because its argument rule accepts any number of words, so nothing but the
// parser's sorting decides what ends up in args.
TEST(Parser, PositionalWordsAndFlagsInAnyOrder) {
  Seen seen;
  // The root does not know --out, but the lookup passes over an unknown long flag together with
  // the next word, here /tmp/x, and so still finds dump. The flag is then parsed against dump,
  // which defines it. Of the other words, 5 goes to --pagesize, leaving agents and records.
  CliRun r = runSeen({"dump"}, {"--out", "/tmp/x", "dump", "agents", "--pagesize", "5", "records"}, seen);
  ASSERT_EQ(r.status, 0) << r.err;
  // The extra parentheses keep the comma inside the braces from being read by the preprocessor as
  // a separator of macro arguments.
  EXPECT_EQ(seen.args, (std::vector<std::string>{"agents", "records"}));

  // "--" ends the flags: everything after it is positional, dashes included.
  seen = {};
  r = runSeen({"dump"}, {"dump", "a", "--", "--out", "-h", "b"}, seen);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(seen.args, (std::vector<std::string>{"a", "--out", "-h", "b"}));

  // A single dash and the empty word are positional words.
  seen = {};
  r = runSeen({"dump"}, {"dump", "-", ""}, seen);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(seen.args, (std::vector<std::string>{"-", ""}));

  // Command words after "--" are not looked for: the root prints its help.
  r = runCli({"--", "accounts"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("CLI for Parlora"));
}

// While looking for the command the parser cannot yet know that command's own flags, so it has to
// judge from the root's flags whether a word is a flag value. These cases pin what it assumes.
TEST(Parser, ValueTakingFlagHidesTheNextWordFromCommandLookup) {
  // --token takes "accounts" as its value, so the root is reached and prints help.
  CliRun r = runCli({"--token", "accounts"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("CLI for Parlora"));
  // An unknown long flag is taken to have a value too.
  r = runCli({"--start-agent", "send-message"}, kEnv);
  // The word send-message was skipped as the value of --start-agent, so the root is the resolved
  // command, and there the flag does not exist.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: unknown flag: --start-agent\nUsage:\n  parlora [command]\n"));
  // On send-message, --start-agent is boolean and the next word stays positional.
  Seen seen;
  r = runSeen({"send-message"}, {"send-message", "--start-agent", "--content", "hi"}, seen);
  ASSERT_EQ(r.status, 0) << r.err;
  // If the flag had taken a value, it would have swallowed --content and the text would be missing
  // from the next check.
  EXPECT_TRUE(seen.startAgent);
  EXPECT_EQ(seen.content, "hi");
  // The help flag is boolean everywhere: the word after it is a command word.
  r = runCli({"-h", "accounts"}, kEnv);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("List company WhatsApp accounts\n\nUsage:\n  parlora accounts [flags]\n"));
}

// A repeated boolean flag keeps its last value, while repeated list flags append. The two lists
// differ in splitting: --date is read as a comma-separated line, --attachment keeps each value
// whole, so that a file name may contain commas and quotes.
TEST(Parser, BooleanAndListFlags) {
  struct Case {
    std::vector<std::string> args;
    bool startAgent;
    std::vector<std::string> dates;
    std::vector<std::string> attachments;
  };
  // The quoted --date value yields four fields: the quotes protect the comma in the first, the
  // space before c is kept, two commas in a row give an empty field, and doubled quotes become
  // one. An empty value adds no field at all, but a trailing comma adds an empty one. The parser
  // does not check that a field is a date.
  const Case cases[] = {
      {{"--start-agent"}, true, {}, {}},
      {{"--start-agent=false"}, false, {}, {}},
      {{"--start-agent", "--start-agent=0"}, false, {}, {}},
      {{"--start-agent=T"}, true, {}, {}},
      {{"--date", "2025-01-01,2025-01-02", "--date", "2025-01-03"},
       false,
       {"2025-01-01", "2025-01-02", "2025-01-03"},
       {}},
      {{"--date="}, false, {}, {}},
      {{"--date", "\"a,b\", c,,\"say \"\"hi\"\"\""}, false, {"a,b", " c", "", "say \"hi\""}, {}},
      {{"--date", "a,"}, false, {"a", ""}, {}},
      {{"--date", "x\ny"}, false, {"x"}, {}},
      {{"--attachment", "a,b.png", "--attachment=c \"d\".png"}, false, {}, {"a,b.png", "c \"d\".png"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"send-message"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Seen seen;
    const CliRun r = runSeen({"send-message"}, args, seen);
    ASSERT_EQ(r.status, 0) << ::testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(seen.startAgent, c.startAgent) << ::testing::PrintToString(c.args);
    EXPECT_EQ(seen.dates, c.dates) << ::testing::PrintToString(c.args);
    EXPECT_EQ(seen.attachments, c.attachments) << ::testing::PrintToString(c.args);
  }
}

// A prefix selects the base, and a plain leading zero means octal: 017 is 1*8+7 = 15, and 08 fails
// because 8 is no octal digit. An underscore may stand between digits or right after the base
// prefix, but not first, last or doubled.
TEST(Conversions, Integers) {
  struct Case {
    const char* in;
    int64_t want;
  };
  const Case good[] = {
      {"0", 0},         {"20", 20},        {"+7", 7},          {"-5", -5},
      {"0x10", 16},     {"0X1f", 31},      {"0o17", 15},       {"0O17", 15},
      {"017", 15},      {"0b101", 5},      {"0B11", 3},        {"1_000", 1000},
      {"0x_1F", 31},    {"0_7", 7},        {"-0x10", -16},     {"00", 0},
      {"9223372036854775807", INT64_MAX},  {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : good) {
    auto got = parseInteger(c.in);
    // The streamed text is evaluated just when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.in;
  }
  for (const char* bad : {"", "+", "-", "abc", "1.5", "08", "0x", "0b2", "1__0", "_1", "1_",
                          "0x_", "+-1", " 1", "1 ", "0o8", "1e3"}) {
    auto got = parseInteger(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    // The parser puts this same text behind the words "invalid argument ... flag:" in its own
    // message, so a change here also changes the messages expected above.
    EXPECT_EQ(got.error().text(), "parsing \"" + std::string(bad) + "\": invalid syntax");
  }
  // One above the maximum, one below the minimum, and a hex number too large for the type. They
  // are well formed, so they must be told apart from syntax errors.
  for (const char* big : {"9223372036854775808", "-9223372036854775809", "0xffffffffffffffffff"}) {
    auto got = parseInteger(big);
    ASSERT_FALSE(got.has_value()) << big;
    EXPECT_EQ(got.error().text(), "parsing \"" + std::string(big) + "\": value out of range");
  }
}

// Twelve spellings are accepted. A word outside them gives no value, which is different from
// false; tRUE shows that case is not simply ignored.
TEST(Conversions, Booleans) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(parseBool(t), true) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(parseBool(f), false) << f;
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) EXPECT_FALSE(parseBool(bad).has_value()) << bad;
}

// Just one record is read: text after its line end is dropped without an error, and empty lines
// before it are skipped.
TEST(Conversions, CommaSeparatedLine) {
  using V = std::vector<std::string>;
  struct Case {
    const char* in;
    V want;
  };
  // Empty input has no fields, a pair of quotes has one empty field, and a lone comma has two. A
  // carriage return is removed when a newline follows it and is kept as text otherwise. Within
  // quotes a newline belongs to the field.
  const Case good[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {",", {"", ""}},
      {" a , b ", {" a ", " b "}},
      {"\"a,b\"", {"a,b"}},
      {"\"\"", {""}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"multi\nline\",z", {"multi\nline", "z"}},
      {"a\r\nb", {"a"}},
      {"\n\na,b\nc", {"a", "b"}},
      {"a\rb", {"a\rb"}},
  };
  for (const Case& c : good) {
    auto got = parseCSVLine(c.in);
    ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(c.in) << got.error().text();
    EXPECT_EQ(*got, c.want) << ::testing::PrintToString(c.in);
  }
  // A quote is allowed only as the first character of a field, so a space before it is an error,
  // and after the closing quote a comma or the end must follow. A lone newline fails too: skipping
  // the empty line leaves no record to read.
  for (const char* bad : {"a\"b", "\"ab", "\"a\"b", " \"a\"", "\"a\" ,b", "\n"}) {
    EXPECT_FALSE(parseCSVLine(bad).has_value()) << ::testing::PrintToString(bad);
  }
}

// Only the command that registers a flag makes its handle, so no handle
// reads a flag as another kind than its own.
static_assert(!std::is_constructible_v<FlagRef<int64_t>, Flag&>);
// Checked when the file is compiled. A constructor that is not public also counts as not
// constructible here, so the assertion fails as soon as outside code could make a handle from a
// bare Flag.
static_assert(!std::is_constructible_v<FlagRef<std::string>, Flag&>);

TEST(Tree, EveryCommandOfTheCatalogueWithItsArgumentRule) {
  const RootCommand root = buildRoot({});
  struct Case {
    std::vector<std::string> path;
    // The rule also decides the wording of the error: under none an extra word is called an
    // unknown command, while exactlyOne reports the number of words received.
    ArgRule rule;
  };
  const Case cases[] = {
      {{"accounts"}, ArgRule::none},
      {{"accounts", "messages"}, ArgRule::exactlyOne},
      {{"accounts", "update"}, ArgRule::exactlyOne},
      {{"messages"}, ArgRule::none},
      {{"send-message"}, ArgRule::none},
      {{"chats"}, ArgRule::none},
      {{"chats", "search"}, ArgRule::exactlyOne},
      {{"chats", "messages"}, ArgRule::exactlyOne},
      {{"collections"}, ArgRule::none},
      {{"collections", "get"}, ArgRule::exactlyOne},
      {{"collections", "records"}, ArgRule::exactlyOne},
      {{"collections", "create"}, ArgRule::none},
      {{"records"}, ArgRule::none},
      {{"records", "get"}, ArgRule::exactlyOne},
      {{"records", "create"}, ArgRule::none},
      {{"schedules"}, ArgRule::none},
      {{"schedules", "get"}, ArgRule::exactlyOne},
      {{"schedules", "create"}, ArgRule::none},
      {{"schedules", "update"}, ArgRule::exactlyOne},
      {{"schedules", "delete"}, ArgRule::exactlyOne},
      {{"scheduled-messages"}, ArgRule::none},
      {{"scheduled-messages", "delete"}, ArgRule::exactlyOne},
      {{"settings"}, ArgRule::none},
      {{"settings", "update"}, ArgRule::none},
      {{"profile"}, ArgRule::none},
      {{"profile", "update"}, ArgRule::none},
      {{"dump"}, ArgRule::any},
  };
  for (const Case& c : cases) {
    const Command* cmd = root.command.get();
    for (const auto& name : c.path) {
      cmd = cmd->child(name);
      // Must come before the next step of the walk, which would otherwise go through a null
      // pointer.
      ASSERT_NE(cmd, nullptr) << ::testing::PrintToString(c.path);
    }
    EXPECT_EQ(cmd->args, c.rule) << ::testing::PrintToString(c.path);
    // Commands with children, such as schedules, need a handler of their own too, since they do
    // work when called without a subcommand.
    EXPECT_TRUE(static_cast<bool>(cmd->handler)) << ::testing::PrintToString(c.path);
  }
  // Registration order of the root (it shows in suggestions).
  std::vector<std::string> names;
  // This is the order of registration, not the alphabetical one used in the usage text. Since help
  // and completion have no row in the table above, this list is where their presence in the tree
  // is checked.
  for (const auto& c : root.command->children()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"accounts", "messages", "send-message", "chats",
                                             "collections", "records", "schedules",
                                             "scheduled-messages", "settings", "profile", "dump",
                                             "help", "completion"}));
}

}  // namespace
}  // namespace parlora::cli
