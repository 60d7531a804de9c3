#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runAccounts(Context& ctx) {
  return withClient(ctx, [](client::Client& c) { return c.ListAccounts(); });
}

int runAccountMessages(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) {
    return c.ListAccountMessages(ctx.args[0], ctx.globals.pagesize);
  });
}

}  // namespace

void registerAccounts(Command& root) {
  Command& accounts =
      root.add("accounts", "List company WhatsApp accounts", ArgRule::none, runAccounts);
  accounts.add("messages <account-id>", "List recent messages for a company WhatsApp account",
               ArgRule::exactlyOne, runAccountMessages);
  Command& update = accounts.add(
      "update <account-id>", "Update WhatsApp account online schedule (JSON via --body or --file)",
      ArgRule::exactlyOne);
  setBodyHandler(update, [](client::Client& c, const Context& ctx, const json::Value& body) {
    return c.UpdateAccount(ctx.args[0], body);
  });
}

}  // namespace parlora::cli
