#include "cli/commands.hpp"
#include "cli/root.hpp"

namespace parlora::cli {
namespace {

int runChats(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.ListChats(ctx.globals.pagesize); });
}

int runChatSearch(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) { return c.SearchChats(ctx.args[0], ctx.globals.pagesize); });
}

int runChatMessages(Context& ctx) {
  return withClient(ctx, [&](client::Client& c) {
    return c.ListChatMessages(ctx.args[0], ctx.globals.pagesize);
  });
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
