#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runScheduledMessages(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListScheduledMessages(ctx.globals.pagesize, ctx.text("date"))) : 1;
}

int runScheduledMessageDelete(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->DeleteScheduledMessage(ctx.args[0])) : 1;
}

}  // namespace

void registerScheduledMessages(Command& root) {
  Command& scheduled = root.add("scheduled-messages",
                                "List scheduled message deliveries for today or tomorrow (UTC)",
                                ArgRule::none, runScheduledMessages);
  scheduled.description =
      "List wa_auto_scheduled_messages rows for this company.\n"
      "\n"
      "Optional --date YYYY-MM-DD (UTC) defaults to today. Only today or tomorrow\n"
      "are allowed; further dates return a validation error.";
  scheduled.textFlag("date", "UTC calendar day YYYY-MM-DD (today or tomorrow only; default today)");
  scheduled.add("delete <scheduled-message-id>", "Delete one pending scheduled-message delivery",
                ArgRule::exactlyOne, runScheduledMessageDelete);
}

}  // namespace parlora::cli
