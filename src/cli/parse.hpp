// Running a command line against the command tree: finding the command it
// names, parsing that command's flags, and checking its positional words and
// required flags. Failures come back as the parser's message (without
// "Error: ") for the caller to report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "support/error.hpp"

namespace parlora::cli {

// Whether `word` is a flag word that takes the next word as its value while
// the command words of `cmd` are looked for: a long flag ("--name") or a
// two-character one-letter flag ("-x", the letter being one character), with
// no "=", unless it is a boolean flag accepted by `cmd`. A flag `cmd` does not
// know takes a value too. "-", "--" and words without a leading "-" take
// none. Completion reads typed words by the same rule.
bool takesNextWord(const Command& cmd, std::string_view word);

// Which command a command line names, and the words left for it. C is
// Command or const Command.
template <class C>
struct BasicResolution {
  C* command = nullptr;            // the command reached last
  std::vector<std::string> words;  // the words left for its flag parsing
  std::string unknownWord;         // set when a root-level word named no command
  bool unknown = false;
};
using Resolution = BasicResolution<Command>;
using ConstResolution = BasicResolution<const Command>;

// Finds the command a command line names: flag words (and the values they
// take, by takesNextWord) are passed over, after "--" no word is a command
// word, and each command word, the empty word included, must name a
// sub-command of the command reached so far.
ConstResolution resolve(const Command& root, const std::vector<std::string>& args);
Resolution resolve(Command& root, const std::vector<std::string>& args);

// Parses the flags among `words` into the command's flags and returns the
// positional words, or the parser message.
Result<std::vector<std::string>> parseFlags(Command& cmd, const std::vector<std::string>& words);

// The argument rule and the required flags of `cmd`; the error is the
// parser message.
Status checkArgs(const Command& cmd, const std::vector<std::string>& args);
Status checkRequiredFlags(const Command& cmd);

}  // namespace parlora::cli
