/*
 * Makes one request for recent messages at the global page size; withClient prints the result or
 * reports the error, and the handler's return value is the exit status.
 */
#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runMessages(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.ListMessages(ctx.globals.pagesize); });
}

}  // namespace

void registerMessages(Command& root) {
  Command& messages =
      root.add("messages", "List recent messages across all company accounts", ArgRule::none, runMessages);
  messages.examples = {{"The twenty most recent messages of the company:", "parlora messages --pagesize 20"}};
}

}  // namespace parlora::cli
