// The command framework: a tree of commands with flags, the resolution of a
// command line to one command, flag parsing, argument and required-flag
// checks, help and usage texts, and suggestions for mistyped command words.
//
// Root.cpp strings these together into Execute; this file holds the pieces.
// Nothing here prints or ends the process: failures come back as the parser
// message (without "Error: ") for the caller to report.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "support/error.hpp"

namespace parlora::cli {

class Command;

// Positional words a command accepts.
enum class ArgRule { none, exactlyOne, any };

// Value kinds of flags. `list` reads each occurrence as one line of
// comma-separated fields; `array` keeps each occurrence whole.
enum class FlagKind { text, integer, boolean, list, array };

struct Flag {
  std::string name;  // without dashes
  char32_t shorthand = 0;  // one-letter form; only the help flag has one
  FlagKind kind = FlagKind::text;
  std::string usage;
  bool required = false;
  bool changed = false;  // given on the command line
  std::string defValue;  // the default as text: "", "0", "false" or "[]" for none

  // Current values (the default until the command line sets it); only the
  // member of the flag's kind is used.
  std::string text;
  int64_t integer = 0;
  bool boolean = false;
  std::vector<std::string> list;

  // Parses `value` by the flag's kind and stores it (lists append); the
  // error text is the conversion failure.
  Status set(std::string_view value);
  // The word shown after the flag name in listings: "string", "int",
  // "strings", "stringArray", or "" for booleans.
  std::string valueWord() const;
  // " (default ...)" from defValue, or "" when the default is empty, 0,
  // false or no list.
  std::string defaultPart() const;
};

// The values of the root's inherited options after parsing.
struct GlobalOptions {
  std::string baseURL;
  std::string token;
  int64_t pagesize = 0;
};

// What a handler works with.
struct Context {
  IO& io;
  const Hooks& hooks;
  const GlobalOptions& globals;
  Command& command;                    // the resolved command
  std::vector<std::string> args;       // its positional words

  // Values of the command's own flags by name (no dashes); a name the
  // command does not have is a programming error and gives an empty value.
  const std::string& text(std::string_view flag) const;
  const std::vector<std::string>& list(std::string_view flag) const;
  bool boolean(std::string_view flag) const;
};

// Returns the exit status: 0, or 1 after printing what went wrong.
using Handler = std::function<int(Context&)>;

class Command {
 public:
  std::string use;          // name, then an optional argument placeholder
  std::string summary;
  std::string description;  // shown instead of the summary in own help
  ArgRule args = ArgRule::none;
  Handler handler;          // empty: the command prints its help
  bool hidden = false;      // never listed nor suggested
  bool rawArgs = false;     // every word after the command is positional
  std::vector<std::string> validArgs;  // completion candidates for positional words

  Command(std::string use, std::string summary, ArgRule args = ArgRule::none,
          Handler handler = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Adds a sub-command (registration order is kept) and returns it.
  Command& add(std::string use, std::string summary, ArgRule args = ArgRule::none,
               Handler handler = {});
  // Removes the sub-command named `name`, if any.
  void remove(std::string_view name);

  // Own flags. The help flag is added by the constructor.
  Flag& textFlag(std::string name, std::string usage, std::string defaultValue = "");
  Flag& intFlag(std::string name, std::string usage, int64_t defaultValue = 0);
  Flag& boolFlag(std::string name, std::string usage);
  Flag& listFlag(std::string name, std::string usage);
  Flag& arrayFlag(std::string name, std::string usage);
  // Flags inherited by every command below this one (the root's options).
  Flag& inheritedTextFlag(std::string name, std::string usage, std::string defaultValue = "");
  Flag& inheritedIntFlag(std::string name, std::string usage, int64_t defaultValue = 0);

  // The use string up to the first blank.
  std::string name() const;
  // Root's name and the names down to this command, joined by blanks.
  std::string path() const;
  const Command* parent() const { return parent_; }
  const Command& root() const;
  Command& root();
  const std::vector<std::unique_ptr<Command>>& children() const { return children_; }
  // Sub-commands that are not hidden, in ascending order of names.
  std::vector<const Command*> listedChildren() const;
  Command* child(std::string_view name) const;

  // Own flags (help included) and, on the root, its inherited options.
  std::vector<const Flag*> localFlags() const;
  // The options this command inherits from its ancestors.
  std::vector<const Flag*> inheritedFlags() const;
  // Every flag the command accepts on the command line.
  std::vector<Flag*> acceptedFlags();
  // The accepted flag named `name` / with one-letter form `letter`, or null.
  Flag* findFlag(std::string_view name);
  Flag* findShorthand(char32_t letter);
  const Flag* ownFlag(std::string_view name) const;

 private:
  Flag& addFlag(std::deque<Flag>& into, Flag f);
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::deque<Flag> flags_;      // deque: references stay valid as flags are added
  std::deque<Flag> inherited_;
};

// Where the look-out over a command line ended.
struct Resolution {
  Command* command = nullptr;      // the command reached last
  std::vector<std::string> words;  // the words left for its flag parsing
  std::string unknownWord;         // set when a root-level word named no command
  bool unknown = false;
};

// Finds the command a command line names: flag words (and the values they
// take) are passed over, "--" ends the look-out, and each command word must
// name a sub-command of the command reached so far.
Resolution resolve(Command& root, const std::vector<std::string>& args);

// Parses the flags among `words` into the command's flags and returns the
// positional words, or the parser message.
Result<std::vector<std::string>> parseFlags(Command& cmd, const std::vector<std::string>& words);

// The argument rule and the required flags of `cmd`; the error is the
// parser message.
Status checkArgs(const Command& cmd, const std::vector<std::string>& args);
Status checkRequiredFlags(const Command& cmd);

// "unknown command %q for %q%s" for a root-level word that names nothing.
std::string unknownCommandMessage(const Command& root, std::string_view word);
// "\n\nDid you mean this?\n\t...\n" or "" (edit distance <= 2 ignoring case,
// or a lower-case prefix; registration order; `help` is never suggested).
std::string suggestionText(const Command& cmd, std::string_view word);

// The texts shown to the user: help = description (or summary) + usage.
std::string helpText(const Command& cmd);
std::string usageText(const Command& cmd);

// Adds the `help` command under the root.
void addHelpCommand(Command& root);

// Conversions used by flag values, exposed for tests.
// A signed 64-bit integer: sign, 0x/0o/0b or leading-0 octal prefixes,
// single underscores between digits and after a prefix.
Result<int64_t> parseInteger(std::string_view s);
// 1, t, T, TRUE, true, True and their false counterparts.
Result<bool> parseBool(std::string_view s);
// The first record of `s` as comma-separated fields ("" gives no field).
Result<std::vector<std::string>> parseCSVLine(std::string_view s);

}  // namespace parlora::cli
