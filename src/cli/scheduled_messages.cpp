/*
 * Adds a command that lists scheduled deliveries and a subcommand that deletes one by id. Each has
 * a run function that makes a single client call inside withClient and returns its result. The
 * date flag is captured at registration but read only when the handler runs.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runScheduledMessages(Context& ctx, const FlagRef<std::string>& date) {
  return withClient(ctx, [&](client::Client& c) {
    // The date goes on exactly as the flag holds it; neither its format nor the today-or-tomorrow
    // limit is checked here.
    return c.ListScheduledMessages(ctx.globals.pagesize, *date);
  });
}

int runScheduledMessageDelete(Context& ctx) {
  // args[0] relies on ArgRule::exactlyOne in the registration below; a looser rule would need a
  // check here.
  return withClient(ctx, [&](client::Client& c) { return c.DeleteScheduledMessage(ctx.args[0]); });
}

}  // namespace

void registerScheduledMessages(Command& root) {
  Command& scheduled = root.add("scheduled-messages",
                                "List scheduled message deliveries for today or tomorrow (UTC)");
  scheduled.description =
      "List wa_auto_scheduled_messages rows for this company.\n"
      "\n"
      "Optional --date YYYY-MM-DD (UTC) defaults to today. Only today or tomorrow\n"
      "are allowed; further dates return a validation error.";
  scheduled.handler =
      [date = scheduled.textFlag("date", "UTC calendar day YYYY-MM-DD (today or tomorrow only; default today)")](
          Context& ctx) { return runScheduledMessages(ctx, date); };
  scheduled.examples = {{"The deliveries of today, then those of tomorrow:",
                         "parlora scheduled-messages\nparlora scheduled-messages --date \"$(date -u -d tomorrow +%F)\""}};
  Command& remove = scheduled.add("delete <scheduled-message-id>", "Delete one pending scheduled-message delivery",
                                  ArgRule::exactlyOne, runScheduledMessageDelete);
  remove.examples = {{"Cancel one delivery that has not gone out yet:",
                      "parlora scheduled-messages delete d2468c79-25c3-4dab-ae1c-ba31d426af2e"}};
}

}  // namespace parlora::cli
