// The command groups under the root, in order of registration. Each unit
// registers its commands, their flags and their handlers; a handler reads its
// flags through the FlagRef handles returned at registration.
#pragma once

#include <string>

#include "cli/framework.hpp"

namespace parlora::cli {

void registerAccounts(Command& root);
void registerMessages(Command& root);
void registerSendMessage(Command& root);
void registerChats(Command& root);
void registerCollections(Command& root);
void registerRecords(Command& root);
void registerSchedules(Command& root);
void registerScheduledMessages(Command& root);
void registerSettings(Command& root);
void registerProfile(Command& root);
// `term` is the TERM variable, which says whether a terminal can show a
// status line.
void registerDump(Command& root, std::string term);

// The --body and --file flags of a command that sends a free JSON body.
struct BodyFlags {
  FlagRef<std::string> body;
  FlagRef<std::string> file;
};

inline BodyFlags addBodyFlags(Command& cmd) {
  return BodyFlags{.body = cmd.textFlag("body", "JSON request body"),
                   .file = cmd.textFlag("file", "path to JSON request body file")};
}

}  // namespace parlora::cli
