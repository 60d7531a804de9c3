// Reading endpoints of accounts, messages and chats.
#include <algorithm>

#include "objects.hpp"
#include "routes.hpp"
#include "support/text.hpp"

namespace parlora::sandbox {

namespace {

// Serves list and search requests for accounts, chats and messages from the call's state. The list
// handlers for messages and chats pass through messagesWhere and chatsWhere, which filter, sort
// newest first and cut to the page size, in that order. Handlers with an id in the path look up
// its owner first, so an unknown id gives a "not found" reply and a known one without messages
// gives an empty list.
std::string chatTitle(const json::Value& chat) {
  for (std::string_view key : {"name", "saved_name", "pushname", "phone"}) {
    std::string t = textOf(chat, key);
    if (!t.empty()) return t;
  }
  return "";
}

// A message whose chat is not in the state comes back without a `chat` summary. A chat with no
// usable title gets a null name, not an empty string.
json::Value withChatSummary(const json::Value& state, const json::Value& message) {
  json::Value out = message;
  const json::Value* chat = findById(listOf(state, "chats"), textOf(message, "chat_id"));
  if (chat) {
    std::string title = chatTitle(*chat);
    out.set("chat", makeObject({{"id", textOf(*chat, "id")}, {"name", title.empty() ? json::Value() : json::Value(title)}}));
  }
  return out;
}

// An empty `accountId` selects the messages of all accounts.
Outcome messagesWhere(Call& c, std::string_view accountId) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  json::Array picked;
  for (const json::Value& m : listOf(c.state, "messages")) {
    if (accountId.empty() || textOf(m, "account_id") == accountId) picked.push_back(withChatSummary(c.state, m));
  }
  // Sorting must come before the cut; the other way round, the page would hold the first messages
  // of the state and not the newest.
  picked = newestFirst(std::move(picked), "timestamp");
  picked = firstN(std::move(picked), n);
  // Counts the messages on this page after the cut, not all that matched: 50 matches with a page
  // size of 20 give 20.
  size_t count = picked.size();
  return Reply{std::move(picked), pageMeta(n, count)};
}

Outcome listAccounts(Call& c) {
  json::Array accounts = listOf(c.state, "accounts");
  size_t count = accounts.size();
  return Reply{std::move(accounts), makeObject({{"count", json::Value::integer(static_cast<int64_t>(count))}})};
}

Outcome listAccountMessages(Call& c) {
  const std::string& id = c.request.segments[2];
  if (!findById(listOf(c.state, "accounts"), id)) return notFound("Account not found");
  return messagesWhere(c, id);
}

Outcome listMessages(Call& c) { return messagesWhere(c, ""); }

// An empty `q` selects every chat; otherwise one text field or the phone digits must match.
Outcome chatsWhere(Call& c, std::string_view q) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  std::string digits = phoneDigits(q);
  json::Array picked;
  for (const json::Value& chat : listOf(c.state, "chats")) {
    bool hit = q.empty();
    for (std::string_view key : {"name", "saved_name", "pushname", "short_name", "phone"}) {
      hit = hit || containsFold(textOf(chat, key), q);
    }
    // Both sides go through phoneDigits, so the match does not depend on how either number is
    // written. The minimum of 3 also keeps out an empty `digits`, which find() would report in
    // every phone.
    hit = hit || (digits.size() >= 3 && phoneDigits(textOf(chat, "phone")).find(digits) != std::string::npos);
    if (hit) picked.push_back(chat);
  }
  picked = newestFirst(std::move(picked), "last_message_time");
  picked = firstN(std::move(picked), n);
  size_t count = picked.size();
  return Reply{std::move(picked), pageMeta(n, count)};
}

Outcome listChats(Call& c) { return chatsWhere(c, ""); }

Outcome searchChats(Call& c) {
  const std::string* q = c.request.param("q");
  std::string_view term = q ? text::trimSpace(*q) : std::string_view();
  // The length is measured after trimming and in code points, not bytes: "éa" takes 3 bytes in
  // UTF-8 but counts as 2 and is refused. A missing `q` counts as 0.
  if (codePointCount(term) < 3) return invalid("q must be at least 3 characters");
  return chatsWhere(c, term);
}

Outcome listChatMessages(Call& c) {
  const json::Value* chat = findById(listOf(c.state, "chats"), c.request.segments[2]);
  if (!chat) return notFound("Chat not found");
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  json::Array picked;
  for (const json::Value& m : listOf(c.state, "messages")) {
    if (textOf(m, "chat_id") == textOf(*chat, "id")) picked.push_back(m);
  }
  picked = newestFirst(std::move(picked), "timestamp");
  picked = firstN(std::move(picked), n);
  // The whole chat goes into the metadata once, so the messages carry no summary of their own
  // here.
  return Reply{std::move(picked), makeObject({{"chat", *chat}, {"pagesize", json::Value::integer(n)}})};
}

}  // namespace

std::vector<Route> catalogueRoutes() {
  return {
      {"GET", {"accounts"}, false, listAccounts},
      {"GET", {"accounts", ":id", "messages"}, false, listAccountMessages},
      {"GET", {"messages"}, false, listMessages},
      {"GET", {"chats"}, false, listChats},
      {"GET", {"chats", "search"}, false, searchChats},
      {"GET", {"chats", ":id", "messages"}, false, listChatMessages},
  };
}

}  // namespace parlora::sandbox
