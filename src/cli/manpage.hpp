// Manual pages for the command tree, in roff with the man macros: one page
// per listed command, made from the same texts as --help (use lines,
// description or summary, sub-commands, flag listings).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"

namespace parlora::cli {

struct ManPage {
  std::string fileName;  // "parlora.1", "parlora-accounts-update.1", ...
  std::string text;
};

// The pages of `root` and every listed command below it, the root first and
// then each command before its sub-commands, in order of names. `version`
// goes into the page footer.
std::vector<ManPage> manPages(const Command& root, std::string_view version);

// `text` as roff input text: backslashes as \e, hyphens as \- (so that
// options and command names copy as typed), non-ASCII characters as \[uXXXX]
// and bytes that are not UTF-8 as U+FFFD. A line that would begin with "." or
// "'" gets a leading \& so that it is never read as a request.
std::string roffText(std::string_view text);

}  // namespace parlora::cli
