/*
 * Builds the accounts command and its two subcommands on the root it is given. Listing accounts
 * and listing messages each run a function that passes a lambda to withClient, and the lambda
 * makes a single client call. The update command gets its handler through setBodyHandler instead,
 * which ties the body's description to the call that sends the parsed JSON.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runAccounts(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.ListAccounts(); });
}

int runAccountMessages(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) {
    // Reading args[0] without a check relies on the ArgRule::exactlyOne given where this command
    // is registered; a looser rule there would need a size check here.
    return c.ListAccountMessages(ctx.args[0], ctx.globals.pagesize);
  });
}

// The online schedule of an account: fields of the Account record.
BodyDoc accountBody() {
  using client::Account;
  // The example leaves out schedule_variance, which fits the intro: every key is optional.
  return BodyDoc{
      .intro = "The body sets the account's online schedule: when it is online to answer. Every key is optional.",
      .keys = {recordKey<Account>("schedule_enabled", "whether the account follows the schedule"),
               recordKey<Account>("schedule_days", "the days it is online: monday, tuesday, ... sunday"),
               recordKey<Account>("schedule_on_time", "when it goes online, HH:MM"),
               recordKey<Account>("schedule_off_time", "when it goes offline, HH:MM"),
               recordKey<Account>("schedule_variance", "minutes by which both times may vary"),
               recordKey<Account>("schedule_timezone", "the time zone of the times, such as Asia/Singapore")},
      .rules = {},
      .example = "{\n"
                 "  \"schedule_enabled\": true,\n"
                 "  \"schedule_days\": [\"monday\", \"tuesday\", \"wednesday\", \"thursday\", \"friday\"],\n"
                 "  \"schedule_on_time\": \"08:30\",\n"
                 "  \"schedule_off_time\": \"18:00\",\n"
                 "  \"schedule_timezone\": \"Asia/Singapore\"\n"
                 "}",
      .exampleArgs = {"6910a4d6-96c4-441d-8208-717e18ff9621"},
      .more = {},
  };
}

}  // namespace

void registerAccounts(Command& root) {
  Command& accounts =
      root.add("accounts", "List company WhatsApp accounts", ArgRule::none, runAccounts);
  accounts.examples = {{"List the company's WhatsApp accounts:", "parlora accounts"}};
  // Added to accounts, not root, so it is typed as "accounts messages"; accounts still runs its
  // own handler when used alone.
  Command& messages = accounts.add("messages <account-id>", "List recent messages for a company WhatsApp account",
                                   ArgRule::exactlyOne, runAccountMessages);
  messages.examples = {{"The five most recent messages of one account:",
                        "parlora accounts messages 6910a4d6-96c4-441d-8208-717e18ff9621 --pagesize 5"}};
  Command& update = accounts.add(
      "update <account-id>", "Update WhatsApp account online schedule (JSON via --body or --file)",
      ArgRule::exactlyOne);
  // No run function was passed to add above, so this call supplies the handler. As in messages,
  // args[0] depends on the exactlyOne rule.
  setBodyHandler(update, accountBody(), [](client::Client& c, const Context& ctx, const json::Value& body) {
    return c.UpdateAccount(ctx.args[0], body);
  });
  update.examples = {{"Take an account off its online schedule:",
                      "parlora accounts update 6910a4d6-96c4-441d-8208-717e18ff9621 --body '{\"schedule_enabled\": false}'"}};
}

}  // namespace parlora::cli
