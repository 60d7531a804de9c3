#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runMessages(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListMessages(ctx.globals.pagesize)) : 1;
}

}  // namespace

void registerMessages(Command& root) {
  root.add("messages", "List recent messages across all company accounts", ArgRule::none,
           runMessages);
}

}  // namespace parlora::cli
