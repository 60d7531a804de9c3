#include "cli/bodies.hpp"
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

int runAccountUpdate(Context& ctx, const BodyFlags& flags) {
  auto body = readAccountBody(*flags.body, *flags.file);
  if (!body) return exitOnErr(ctx, body.error());
  return withClient(ctx, [&](client::Client& c) { return c.UpdateAccount(ctx.args[0], *body); });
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
  update.handler = [flags = addBodyFlags(update)](Context& ctx) { return runAccountUpdate(ctx, flags); };
}

}  // namespace parlora::cli
