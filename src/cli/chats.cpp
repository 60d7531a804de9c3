#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runChats(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListChats(ctx.globals.pagesize)) : 1;
}

int runChatSearch(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->SearchChats(ctx.args[0], ctx.globals.pagesize)) : 1;
}

int runChatMessages(Context& ctx) {
  auto client = newClient(ctx);
  return client ? printResult(ctx, client->ListChatMessages(ctx.args[0], ctx.globals.pagesize)) : 1;
}

}  // namespace

void registerChats(Command& root) {
  Command& chats = root.add("chats", "List recent company chats", ArgRule::none, runChats);
  chats.add("search <q>", "Search company chats (q must be \u2265 3 characters)", ArgRule::exactlyOne,
            runChatSearch);
  chats.add("messages <chat-id>", "List recent messages for a company chat", ArgRule::exactlyOne,
            runChatMessages);
}

}  // namespace parlora::cli
