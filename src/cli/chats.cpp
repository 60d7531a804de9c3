/*
 * Registers the chats command group with the handlers behind it. Each handler gives withClient a
 * lambda making one client call, and the exit status comes back from there. The global page size
 * goes into all three calls. The sub-command handlers index ctx.args[0] directly, which relies on
 * the ArgRule::exactlyOne given at registration.
 */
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
  chats.examples = {{"The three chats with the latest messages:", "parlora chats --pagesize 3"}};
  // The handler passes q on as typed; the 3-character minimum is told to the user, not checked
  // here.
  Command& search = chats.add("search <q>", "Search company chats (q must be \u2265 3 characters)",
                              ArgRule::exactlyOne, runChatSearch);
  search.examples = {{"Find chats by name or phone number:", "parlora chats search priya\nparlora chats search 5551"}};
  Command& messages = chats.add("messages <chat-id>", "List recent messages for a company chat",
                                ArgRule::exactlyOne, runChatMessages);
  messages.examples = {{"The chat and its ten latest messages:",
                        "parlora chats messages 0dc7d602-9b1a-4361-b06d-7ad71ab9ef48 --pagesize 10"}};
}

}  // namespace parlora::cli
