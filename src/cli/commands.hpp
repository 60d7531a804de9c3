// The command groups under the root, in order of registration. Each unit
// registers its commands, their flags and their handlers.
#pragma once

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
// `env` gives TERM, which says whether a terminal can show a status line.
void registerDump(Command& root, const Environment& env);

}  // namespace parlora::cli
