// Shell completion: the `completion` command group with one script per
// shell, and the hidden request command the scripts call.
//
// Protocol between the scripts and the tool
//   <program> __complete WORD... CURRENT
//   <program> __completeNoDesc WORD... CURRENT
// WORD... are the words typed after the program name before the cursor's
// word; CURRENT is the word under the cursor, possibly empty (always passed).
// The tool answers on standard output with one candidate per line, already
// filtered by the prefix CURRENT:
//   name<TAB>description     (just "name" for __completeNoDesc, or when the
//                             candidate has no description)
// and then one last line ":N", N being the directive, a sum of bits:
//   1  error: offer nothing at all
//   4  no file names: when there is no candidate, offer nothing
// N = 0 lets the shell fall back to completing file names when there is no
// candidate (values of flags). Candidates are sub-command names (with their
// summaries), flag names "--name" and "-h" (with their usage texts) when
// CURRENT begins with "-", and the fixed positional words a command lists.
// The request command never builds a client or touches the network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/framework.hpp"

namespace parlora::cli {

inline constexpr int kDirectiveError = 1;
inline constexpr int kDirectiveNoFiles = 4;

// Adds `completion` with its bash, zsh, fish and powershell sub-commands.
void addCompletionCommand(Command& root);

// Whether `word` names the hidden request command (either spelling).
bool isCompleteRequest(std::string_view word);
// Adds the hidden `__complete` and `__completeNoDesc` commands under the root.
void addCompleteRequestCommands(Command& root);

// The answer to a request for `words` (the last one being CURRENT) as
// described above.
std::string completeRequest(const Command& root, std::vector<std::string> words, bool descriptions);

// The completion scripts for `program`.
std::string bashScript(std::string_view program, bool descriptions);
std::string zshScript(std::string_view program, bool descriptions);
std::string fishScript(std::string_view program, bool descriptions);
std::string powershellScript(std::string_view program, bool descriptions);

}  // namespace parlora::cli
