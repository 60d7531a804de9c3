// The texts the framework shows about the command tree: help and usage
// texts, the message and suggestions for an unknown command word, and the
// `help` command.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace parlora::cli {

// For a root-level word that names nothing: unknown command "WORD" for
// "parlora" (both quoted by text::quote), then the suggestion text.
std::string unknownCommandMessage(const Command& root, std::string_view word);
// "\n\nDid you mean this?\n\t...\n" or "" (edit distance <= 2 ignoring case,
// or a lower-case prefix; registration order; `help` is never suggested).
std::string suggestionText(const Command& cmd, std::string_view word);

// help = description (or summary) + usage.
std::string helpText(const Command& cmd);
std::string usageText(const Command& cmd);
// The parent's path and the use string, with " [flags]" unless it has it.
std::string useLine(const Command& cmd);

// Adds the `help` command under the root.
void addHelpCommand(Command& root);

}  // namespace parlora::cli
