// The command groups under the root, in order of registration. Each unit
// registers its commands, their flags and their handlers; a handler reads its
// flags through the FlagRef handles returned at registration.
#pragma once

#include <string>

#include "cli/bodies.hpp"
#include "cli/body_doc.hpp"
#include "cli/framework.hpp"
#include "cli/root.hpp"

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

// The body key `key` of a schedule, a field of the Schedule record, with
// what it holds (schedules create and update, send-message --repeat).
ManEntry scheduleKey(std::string_view key);

// Makes `cmd` a command that sends a free JSON body: gives it the --body and
// --file flags and a handler that reads the body from them (readBody; a
// fault is reported before any client is made) and then, through
// withClient, prints what `send(client, ctx, body)` returns. `doc` is the
// body as the manual page documents it.
template <class Send>
void setBodyHandler(Command& cmd, BodyDoc doc, Send send) {
  cmd.body = std::move(doc);
  const FlagRef<std::string> body = cmd.textFlag("body", "JSON request body");
  const FlagRef<std::string> file = cmd.textFlag("file", "path to JSON request body file");
  cmd.handler = [body, file, send](Context& ctx) {
    Result<json::Value> value = readBody(*body, *file, ctx.hooks.http.maxBody);
    if (!value) return exitOnErr(ctx, value.error());
    return withClient(ctx, [&](client::Client& c) { return send(c, ctx, *value); });
  };
}

}  // namespace parlora::cli
