#include "cli/bodies.hpp"
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runAccounts(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListAccounts()) : 1;
}

int runAccountMessages(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListAccountMessages(ctx.args[0], ctx.globals.pagesize)) : 1;
}

int runAccountUpdate(Context& ctx) {
  auto body = readAccountBody(ctx.text("body"), ctx.text("file"));
  if (!body) return exitOnErr(ctx, body.error());
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->UpdateAccount(ctx.args[0], *body)) : 1;
}

}  // namespace

void registerAccounts(Command& root) {
  Command& accounts =
      root.add("accounts", "List company WhatsApp accounts", ArgRule::none, runAccounts);
  accounts.add("messages <account-id>", "List recent messages for a company WhatsApp account",
               ArgRule::exactlyOne, runAccountMessages);
  Command& update = accounts.add(
      "update <account-id>", "Update WhatsApp account online schedule (JSON via --body or --file)",
      ArgRule::exactlyOne, runAccountUpdate);
  update.textFlag("body", "JSON request body");
  update.textFlag("file", "path to JSON request body file");
}

}  // namespace parlora::cli
