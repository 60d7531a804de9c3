#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runAccounts(Context& ctx) { return notImplemented(ctx); }
int runAccountMessages(Context& ctx) { return notImplemented(ctx); }
int runAccountUpdate(Context& ctx) { return notImplemented(ctx); }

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
