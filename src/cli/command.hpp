// The command tree: commands with their use strings, texts, argument rules,
// flags and handlers, and the context a handler runs in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "cli/flag.hpp"

namespace parlora::cli {

class Command;

// Positional words a command accepts.
enum class ArgRule { none, exactlyOne, any };

// Where a flag is accepted: on its own command only, or also on every
// command below it (the root's global options).
enum class FlagScope { local, inherited };

// The values of the root's inherited options after parsing.
struct GlobalOptions {
  std::string baseURL;
  std::string token;
  int64_t pagesize = 0;
  // Neither --base-url nor PARLORA_BASE_URL was given: baseURL is the
  // built-in default.
  bool builtInBaseURL = false;
};

// What a handler works with. Handlers read their own flags through the
// FlagRef handles they registered.
struct Context {
  IO& io;
  const Hooks& hooks;
  const GlobalOptions& globals;
  const Command& command;              // the resolved command
  std::vector<std::string> args;       // its positional words
};

// Returns the exit status: 0, or 1 after printing what went wrong.
using Handler = std::function<int(Context&)>;

// What only a command's manual page shows; help texts show none of it.

// One example: a sentence saying what it does, then the command lines to
// type (several lines, kept as they are).
struct Example {
  std::string what;
  std::string commands;
};

// One entry of a list in a manual page: a term in bold, an optional type in
// italics, and its text.
struct ManEntry {
  std::string term;
  std::string type;
  std::string text;
};

// A part of a manual page: paragraphs (the layout of Command::description:
// indented lines kept as they are), then a list of entries, then more
// paragraphs.
struct ManSection {
  std::string title;
  std::string intro;
  std::vector<ManEntry> entries;
  std::string outro;
};

// A requirement on a JSON request body: at least one of `keys` (so one key
// is a required key), where `when` holds (empty: always).
struct BodyRule {
  std::vector<std::string> keys;
  std::string when;
};

// The JSON object a command sends as its request body, as its manual page
// documents it: each key with its JSON type, the requirements, and one
// valid body.
struct BodyDoc {
  std::string intro;
  std::vector<ManEntry> keys;  // term: the key; type: its JSON type
  std::vector<BodyRule> rules;
  std::string example;                  // a valid body, indented JSON
  std::vector<std::string> exampleArgs;  // the positional words that go with it
  std::vector<ManSection> more;          // shown after the keys
};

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
  // For the manual page only.
  std::vector<Example> examples;
  std::optional<BodyDoc> body;        // the JSON request body it sends, if any
  std::vector<ManSection> sections;   // further sections, after the options

  // Adds the help flag, whose usage text names the command.
  Command(std::string use, std::string summary, ArgRule args = ArgRule::none,
          Handler handler = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Adds a sub-command (registration order is kept) and returns it.
  Command& add(std::string use, std::string summary, ArgRule args = ArgRule::none,
               Handler handler = {});

  // Flags, with the value they hold until the command line sets them.
  FlagRef<std::string> textFlag(std::string name, std::string usage, std::string defaultValue = "",
                                FlagScope scope = FlagScope::local);
  FlagRef<int64_t> intFlag(std::string name, std::string usage, int64_t defaultValue = 0,
                           FlagScope scope = FlagScope::local);
  FlagRef<bool> boolFlag(std::string name, std::string usage);
  // A comma-separated list; each occurrence adds its fields.
  FlagRef<std::vector<std::string>> listFlag(std::string name, std::string usage);
  // A repeatable text; each occurrence adds its value whole.
  FlagRef<std::vector<std::string>> arrayFlag(std::string name, std::string usage);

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
  // The sub-command named exactly `name`, or null.
  const Command* child(std::string_view name) const;
  Command* child(std::string_view name);

  // The "-h, --help" flag of this command.
  const Flag& helpFlag() const { return flags_.front(); }
  // Own flags (help included) and, on the root, its inherited options.
  std::vector<const Flag*> localFlags() const;
  // The options this command inherits from its ancestors.
  std::vector<const Flag*> inheritedFlags() const;
  // Every flag the command accepts on the command line: its own, then the
  // inherited options from here up to the root.
  std::vector<const Flag*> acceptedFlags() const;
  // The accepted flag named `name` / with one-letter form `letter`, or null.
  const Flag* findFlag(std::string_view name) const;
  Flag* findFlag(std::string_view name);
  const Flag* findShorthand(char32_t letter) const;
  Flag* findShorthand(char32_t letter);

 private:
  Flag& addFlag(Flag f, FlagScope scope);
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::deque<Flag> flags_;      // deque: references stay valid as flags are added
  std::deque<Flag> inherited_;
};

}  // namespace parlora::cli
