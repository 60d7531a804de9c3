#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runMessages(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.ListMessages(ctx.globals.pagesize); });
}

}  // namespace

void registerMessages(Command& root) {
  root.add("messages", "List recent messages across all company accounts", ArgRule::none,
           runMessages);
}

}  // namespace parlora::cli
