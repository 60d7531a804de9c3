// POST /messages: a message sent now, on given dates, or on a recurring
// schedule, to a phone number, a chat or a chat bundle, with optional image
// attachments and, when sent now, a customer agent assigned to the chat.
#include <algorithm>

#include "objects.hpp"
#include "routes.hpp"
#include "scheduling.hpp"
#include "support/text.hpp"

namespace parlora::sandbox {

namespace {

// readRequest refuses a body with other members, so a new option has to be added here as well as
// to SendRequest.
constexpr std::string_view kMembers[] = {"content",  "recipient",   "sender",   "date",
                                         "time",     "timezone",    "repeat",   "attachments",
                                         "start_agent", "agent_id", "agent_status"};
// sendRecurring copies the members of a repeat object straight into the schedule. Keeping this
// list closed stops a request from overwriting members such as id, status or chats.
constexpr std::string_view kRepeatMembers[] = {"frequency", "interval", "by_day",   "by_month_day",
                                               "count",     "starts_at", "ends_at"};
// The error text in checkAttachments spells these types out, so the two must change together.
constexpr std::string_view kImageTypes[] = {"image/jpeg", "image/png", "image/gif", "image/webp"};
// Time of day for a plain date that comes without `time`: 09:00 in the request's zone.
constexpr std::chrono::seconds kDefaultClock = std::chrono::hours{9};

// One chat that receives the message, and the account that sends to it.
struct Target {
  std::string chatId;
  std::string accountId;
};

// The request after its members were checked.
struct SendRequest {
  std::string recipient;
  // Kept as given, so it can be blank when there are attachments.
  std::optional<std::string> content;
  std::optional<std::string> sender;
  // Entries as given. dateInstant parses them later, because a plain date needs `clock` and
  // `timezone` to become an instant.
  std::vector<std::string> dates;
  std::optional<std::chrono::seconds> clock;
  std::optional<std::string> clockText;  // `time` as given
  std::string timezone = "UTC";
  // Points into the request body, which must outlive this struct. Null means that the message does
  // not repeat.
  const json::Value* repeat = nullptr;
  json::Array attachments;  // {filename, mimetype, size} of each attachment
  bool startAgent = false;
  std::optional<std::string> agentId;
  std::optional<std::string> agentStatus;
};

// Tests only the shape, 36 characters with dashes after 8, 12, 16 and 20 hex digits, in either
// case. resolveTargets uses it to tell an unknown id from text that is no recipient at all.
bool isUUID(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = s[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

// The count and the characters are tested separately: "chat 1234567" has enough digits but fails
// because of its letters.
bool isPhone(std::string_view s) {
  size_t digits = phoneDigits(s).size();
  return digits >= 7 && digits <= 15 &&
         std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || std::string_view("+ -().").contains(c); });
}

// Checks each attachment and returns only its filename, type and decoded size; the image data
// itself is not carried further.
Checked<json::Array> checkAttachments(const json::Value& body) {
  json::Array out;
  const json::Value* list = body.find("attachments");
  if (!list || list->isNull()) return out;
  if (!list->isArray()) return invalid("attachments must be an array");
  for (size_t i = 0; i < list->asArray().size(); ++i) {
    const json::Value& a = list->asArray()[i];
    std::string at = "attachments[" + std::to_string(i) + "]";
    if (!a.isObject()) return invalid(at + " must be an object with data, filename and mimetype");
    if (auto ok = onlyMembers(a, std::array<std::string_view, 3>{"data", "filename", "mimetype"}); !ok) {
      return parlora::unexpected(ok.error());
    }
    std::string data = textOf(a, "data");
    if (data.empty() || !isBase64(data)) return invalid(at + ".data must be non-empty base64 text");
    if (text::isBlank(textOf(a, "filename"))) return invalid(at + ".filename is required");
    std::string type = textOf(a, "mimetype");
    if (std::ranges::find(kImageTypes, type) == std::end(kImageTypes)) {
      return invalid(at + ".mimetype must be one of image/jpeg, image/png, image/gif, image/webp");
    }
    // Four base64 characters hold three bytes, less one for each "=" at the end. "aGVsbG8=" has 8
    // characters, so its size is 8 / 4 * 3 - 1 = 5. The "==" test comes first because such text
    // also ends with a single "=".
    size_t pad = data.ends_with("==") ? 2 : data.ends_with('=') ? 1 : 0;
    int64_t size = static_cast<int64_t>(data.size() / 4 * 3 - pad);
    out.push_back(makeObject({{"filename", textOf(a, "filename")}, {"mimetype", type}, {"size", json::Value::integer(size)}}));
  }
  return out;
}

Checked<std::vector<std::string>> checkDates(const json::Value& body) {
  const json::Value* v = body.find("date");
  if (!v || v->isNull()) return std::vector<std::string>{};
  if (v->isString()) return std::vector<std::string>{v->asString()};
  auto list = optTextList(body, "date");
  // An empty array is refused instead of returned, because an empty list of dates means "send now"
  // to sendMessage.
  if (!list || (*list)->empty()) return invalid("date must be a date string or a non-empty array of them");
  return **list;
}

// Settles what can be decided from the body alone, including which options go together, before
// resolveTargets looks at the state and possibly opens a chat. The dates are parsed later, by the
// method that uses them.
Checked<SendRequest> readRequest(const json::Value& body) {
  PARLORA_TRY(onlyMembers(body, kMembers));
  SendRequest r;
  PARLORA_TRY_ASSIGN(const std::string recipient, requiredText(body, "recipient"));
  r.recipient = std::string(text::trimSpace(recipient));
  PARLORA_TRY_ASSIGN(r.content, optText(body, "content"));
  PARLORA_TRY_ASSIGN(r.attachments, checkAttachments(body));
  // Blank content counts as missing, but an image may go out without a caption.
  if ((!r.content || text::isBlank(*r.content)) && r.attachments.empty()) {
    return invalid("content or attachments is required");
  }
  PARLORA_TRY_ASSIGN(const std::optional<std::string> sender, optText(body, "sender"));
  // A blank sender counts as not given, so the account is then chosen by senderAccount or taken
  // from the recipient chat.
  if (sender && !text::isBlank(*sender)) r.sender = std::string(text::trimSpace(*sender));
  PARLORA_TRY_ASSIGN(r.dates, checkDates(body));
  PARLORA_TRY_ASSIGN(const std::optional<std::string> clock, optText(body, "time"));
  if (clock) {
    r.clock = parseClock(*clock);
    r.clockText = *clock;
    if (!r.clock) return invalid("time must be HH:MM");
  }
  PARLORA_TRY_ASSIGN(const std::optional<std::string> tz, optText(body, "timezone"));
  if (tz && !tz->empty()) r.timezone = *tz;
  if (!isKnownTimezone(r.timezone)) return invalid("timezone is not a known time zone: " + r.timezone);
  const json::Value* repeat = body.find("repeat");
  if (repeat && !repeat->isNull()) {
    if (!repeat->isString() && !repeat->isObject()) return invalid("repeat must be a frequency or an object");
    r.repeat = repeat;
  }
  // An immediate message has no use for a time of day, so `time` alone is refused instead of being
  // dropped silently.
  if (r.clock && r.dates.empty() && !r.repeat) return invalid("time needs date or repeat");
  PARLORA_TRY_ASSIGN(const std::optional<bool> start, optBool(body, "start_agent"));
  r.startAgent = start.value_or(false);
  PARLORA_TRY_ASSIGN(const std::optional<std::string> agentId, optText(body, "agent_id"));
  PARLORA_TRY_ASSIGN(const std::optional<std::string> agentStatus, optText(body, "agent_status"));
  if (agentId && !text::isBlank(*agentId)) r.agentId = std::string(text::trimSpace(*agentId));
  if (agentStatus && !text::isBlank(*agentStatus)) r.agentStatus = std::string(text::trimSpace(*agentStatus));
  if (!r.startAgent && (r.agentId || r.agentStatus)) return invalid("agent_id and agent_status need start_agent");
  // sendNow is the only path that assigns an agent, so the option is refused where it would have
  // no effect.
  if (r.startAgent && (r.repeat || !r.dates.empty())) return invalid("start_agent applies only to messages sent now");
  return r;
}

// An account must be active, connected and have a phone number. The number matters beyond the
// check: sendNow reports it as account_phone.
bool canSend(const json::Value& account) {
  return isTrue(account, "is_active") && textOf(account, "connection_status") == "connected" &&
         !textOf(account, "phone_number").empty();
}

// `sender` may be an account id or a phone number, and a match by id comes first. Without a
// sender, the first account in the list that can send is taken. The returned pointer refers into
// the state's accounts.
Checked<const json::Value*> senderAccount(const json::Value& state, const std::optional<std::string>& sender) {
  const json::Array& accounts = listOf(state, "accounts");
  const json::Value* found = nullptr;
  if (sender) {
    found = findById(accounts, *sender);
    std::string digits = phoneDigits(*sender);
    for (const json::Value& a : accounts) {
      // Comparing digits makes the formatting of either number irrelevant. The test for empty
      // digits keeps a sender without digits from matching an account that has no phone number,
      // and !found keeps the first match.
      if (!found && !digits.empty() && phoneDigits(textOf(a, "phone_number")) == digits) found = &a;
    }
    if (!found) return notFound("Sender account not found");
  } else {
    auto it = std::ranges::find_if(accounts, canSend);
    if (it == accounts.end()) return invalid("no connected WhatsApp account to send from");
    found = &*it;
  }
  // Needed for a sender that was named; an account picked by find_if has already passed canSend.
  if (!canSend(*found)) return invalid("sender account " + textOf(*found, "id") + " is not connected");
  return found;
}

// Finds the chat with phone `digits` on `accountId`, or opens a new one.
std::string chatForPhone(Call& c, const std::string& digits, const std::string& accountId) {
  for (const json::Value& chat : listOf(c.state, "chats")) {
    if (textOf(chat, "account_id") == accountId && phoneDigits(textOf(chat, "phone")) == digits) {
      return textOf(chat, "id");
    }
  }
  std::string id = c.newId();
  listOf(c.state, "chats").push_back(makeObject({{"id", id},
                                                 {"name", nullptr},
                                                 {"saved_name", nullptr},
                                                 {"pushname", nullptr},
                                                 {"short_name", nullptr},
                                                 {"phone", "+" + digits},
                                                 {"is_group", false},
                                                 {"last_message_time", nullptr},
                                                 {"account_id", accountId}}));
  return id;
}

// Without a sender, each chat is reached from its own account, and one account that cannot send
// refuses the whole bundle. With a sender, chats of other accounts are left out instead.
Checked<std::vector<Target>> bundleTargets(const json::Value& state, const json::Value& bundle,
                                           const std::optional<std::string>& sender) {
  std::optional<std::string> only;
  if (sender) {
    PARLORA_TRY_ASSIGN(const json::Value* account, senderAccount(state, sender));
    only = textOf(*account, "id");
  }
  std::vector<Target> targets;
  for (const json::Value& id : listOf(bundle, "chats")) {
    // Relies on the state being consistent: an id in a bundle names an existing chat, and that
    // chat names an existing account. Code that removes a chat or an account has to keep this
    // true.
    const json::Value* chat = findById(listOf(state, "chats"), id.asString());
    std::string accountId = textOf(*chat, "account_id");
    // Skipping comes before the canSend test, so a disconnected account does not block a send that
    // makes no use of it.
    if (only && accountId != *only) continue;
    const json::Value* account = findById(listOf(state, "accounts"), accountId);
    if (!canSend(*account)) return invalid("sender account " + accountId + " is not connected");
    targets.push_back({id.asString(), accountId});
  }
  // Also catches a bundle without chats. scheduleFor reads targets.front(), so an empty list must
  // not leave this method.
  if (targets.empty()) return invalid("no chat of the bundle can be reached from the sender account");
  return targets;
}

// Tries the recipient as a chat id, then as a bundle id, and only then as a phone number, so an id
// present in the state is never read as a number. On success there is at least one target.
Checked<std::vector<Target>> resolveTargets(Call& c, const SendRequest& r) {
  if (const json::Value* chat = findById(listOf(c.state, "chats"), r.recipient)) {
    std::string accountId = textOf(*chat, "account_id");
    PARLORA_TRY_ASSIGN(const json::Value* account,
                       senderAccount(c.state, r.sender ? r.sender : std::optional<std::string>(accountId)));
    if (textOf(*account, "id") != accountId) return invalid("the recipient chat belongs to another account");
    return std::vector<Target>{{r.recipient, accountId}};
  }
  if (const json::Value* bundle = findById(listOf(c.state, "chat_bundles"), r.recipient)) {
    return bundleTargets(c.state, *bundle, r.sender);
  }
  if (isPhone(r.recipient)) {
    PARLORA_TRY_ASSIGN(const json::Value* account, senderAccount(c.state, r.sender));
    std::string accountId = textOf(*account, "id");
    // The sender has been checked by now, so a chat is not opened on an account that cannot send.
    return std::vector<Target>{{chatForPhone(c, phoneDigits(r.recipient), accountId), accountId}};
  }
  if (isUUID(r.recipient)) return notFound("Recipient chat or chat bundle not found");
  return invalid("recipient must be a phone number, a chat id or a chat bundle id");
}

// The customer agent and mode assigned after a send-now.
Checked<std::pair<std::string, std::string>> agentFor(const json::Value& state, const SendRequest& r) {
  const json::Value* agent = nullptr;
  for (const json::Value& a : listOf(state, "agents")) {
    // The loop does not stop at a match, so if several agents were marked as default the last one
    // would be used.
    if (r.agentId ? textOf(a, "id") == *r.agentId : isTrue(a, "is_default")) agent = &a;
  }
  if (!agent && r.agentId) return notFound("Agent not found");
  if (!agent) return invalid("the company has no default agent; give agent_id");
  if (textOf(*agent, "status") == "archived") return invalid("agent " + textOf(*agent, "id") + " is archived");
  // The company's activate_mode applies when the request gives no status. The test below covers
  // both sources and is exact, so "auto" is refused.
  std::string status = r.agentStatus.value_or(textOf(*field(state, "settings"), "activate_mode"));
  if (status != "AUTO" && status != "DRAFT") return invalid("agent_status must be AUTO or DRAFT");
  return std::pair{textOf(*agent, "id"), status};
}

std::string recipientOf(const json::Value& chat) {
  std::string phone = textOf(chat, "phone");
  return phone.empty() ? textOf(chat, "id") : phone;
}

Outcome sendNow(Call& c, const SendRequest& r, const std::vector<Target>& targets) {
  std::optional<std::pair<std::string, std::string>> agent;
  if (r.startAgent) {
    // The agent is resolved before the loop stores messages, so a refusal here leaves no message
    // behind.
    PARLORA_TRY_ASSIGN(agent, agentFor(c.state, r));
  }
  std::string now = isoUTC(c.now);
  json::Value content = r.content && !text::isBlank(*r.content) ? json::Value(*r.content) : json::Value();
  json::Array deliveries;
  for (const Target& t : targets) {
    std::string firstId;
    // Each attachment becomes a message of its own, and text alone still needs one. Three images
    // with the content "Hi" give three messages for each target: the first has the body "Hi", the
    // other two have null.
    size_t parts = std::max<size_t>(1, r.attachments.size());
    for (size_t i = 0; i < parts; ++i) {
      json::Value m = makeObject({{"id", c.newId()}, {"account_id", t.accountId}, {"chat_id", t.chatId},
                                  {"body", i == 0 ? content : json::Value()}, {"timestamp", now}, {"from_me", true},
                                  {"message_type", r.attachments.empty() ? "chat" : "image"}});
      if (!r.attachments.empty()) m.set("attachment", r.attachments[i]);
      // A delivery is reported under the id of its first message, the one that carries the text.
      // The id has to be read before the message is moved into the state.
      if (firstId.empty()) firstId = textOf(m, "id");
      listOf(c.state, "messages").push_back(std::move(m));
    }
    json::Value& chat = *findById(listOf(c.state, "chats"), t.chatId);
    chat.set("last_message_time", now);
    const json::Value& account = *findById(listOf(c.state, "accounts"), t.accountId);
    std::string phone = textOf(chat, "phone");
    json::Value d = makeObject({{"id", firstId}, {"account_phone", textOf(account, "phone_number")},
                                {"chat_id", t.chatId}, {"recipient_phone", phone.empty() ? json::Value() : json::Value(phone)},
                                {"timestamp", now}});
    if (agent) {
      // The assignment is stored on the chat and repeated in the delivery, so the reply shows what
      // was set.
      chat.set("agent_id", agent->first);
      chat.set("agent_status", agent->second);
      d.set("agent_id", agent->first);
      d.set("agent_status", agent->second);
    }
    deliveries.push_back(std::move(d));
  }
  return Reply{makeObject({{"mode", "now"}, {"deliveries", std::move(deliveries)}}), {}};
}

// The schedule that a scheduled or recurring send creates.
Checked<json::Value> scheduleFor(Call& c, const SendRequest& r, const std::vector<Target>& targets) {
  // Builds the part that dated and recurring sends share. The caller adds the timing, runs
  // completeSchedule and stores the result; nothing is added to the state here apart from what
  // newId does. account_id comes from the first target, while sendOnDates records each target's
  // own account on its messages.
  json::Value s = makeObject({{"id", c.newId()}, {"status", "active"}, {"company", textOf(c.state, "company_id")},
                              {"content", r.content.value_or("")}, {"timezone", r.timezone},
                              {"date_created", isoUTC(c.now)}, {"account_id", targets.front().accountId}});
  if (!r.attachments.empty()) s.set("attachments", r.attachments);
  std::vector<std::string> chatIds;
  for (const Target& t : targets) chatIds.push_back(t.chatId);
  // A bundle is stored as a reference to itself, not as its chats, so one of the two lists is
  // filled and the other stays empty. That also satisfies completeSchedule, which wants at least
  // one recipient.
  const json::Value* bundle = findById(listOf(c.state, "chat_bundles"), r.recipient);
  PARLORA_TRY_ASSIGN(json::Value bundles,
                     bundleRefs(c.state, bundle ? std::vector<std::string>{r.recipient} : std::vector<std::string>{},
                                "recipient"));
  PARLORA_TRY_ASSIGN(json::Value chats,
                     chatRefs(c.state, bundle ? std::vector<std::string>{} : chatIds, "recipient"));
  s.set("chat_bundles", std::move(bundles));
  s.set("chats", std::move(chats));
  return s;
}

// A plain date takes `time`, or 09:00 without it; an entry with its own time ignores `time`. In
// UTC, 2025-05-01 with `time` 14:30 becomes 14:30Z on that day, and without `time` 09:00Z.
Checked<Seconds> dateInstant(const SendRequest& r, const std::string& entry) {
  if (parseDay(entry)) {
    auto t = toUTC(*parseDay(entry), r.clock.value_or(kDefaultClock), r.timezone);
    if (t) return *t;
  }
  if (parseDateTime(entry)) return instantOf("date", entry, r.timezone, false);
  return invalid("date must be YYYY-MM-DD or a date and time YYYY-MM-DDTHH:MM: " + entry);
}

Outcome sendOnDates(Call& c, const SendRequest& r, const std::vector<Target>& targets) {
  std::vector<Seconds> when;
  for (const std::string& entry : r.dates) {
    PARLORA_TRY_ASSIGN(const Seconds t, dateInstant(r, entry));
    // The dates are checked before anything is stored, so a single past date refuses the whole
    // request. An instant equal to now still passes.
    if (t < c.now) return invalid("date is in the past: " + entry);
    when.push_back(t);
  }
  PARLORA_TRY_ASSIGN(json::Value schedule, scheduleFor(c, r, targets));
  json::Array sendAts;
  for (Seconds t : when) sendAts.emplace_back(isoUTC(t));
  schedule.set("send_ats", std::move(sendAts));
  // No frequency has been set, so completeSchedule makes this a one_time schedule and fills
  // send_at and starts_at from send_ats.
  PARLORA_TRY(completeSchedule(schedule, c.now));
  std::string scheduleId = textOf(schedule, "id");
  json::Value config = makeObject({{"schedule_id", scheduleId}, {"timezone", r.timezone}});
  if (r.clockText) config.set("time", *r.clockText);
  // scheduling_config is stored as JSON text, not as an object, and the same text goes into each
  // message made below.
  std::string configText = json::toCompact(config).value_or("{}");
  json::Array created;
  // Stores one pending message for each pair of date and target: two dates and a bundle of three
  // chats give six. schedule_id ties them to the schedule that is stored after the loop.
  for (Seconds t : when) {
    for (const Target& target : targets) {
      const json::Value& chat = *findById(listOf(c.state, "chats"), target.chatId);
      json::Value m = makeObject({{"id", c.newId()}, {"status", "pending"},
                                  {"body", r.content ? json::Value(*r.content) : json::Value()},
                                  {"recipient", recipientOf(chat)}, {"date_scheduled", isoUTC(t)},
                                  {"date_sent", nullptr}, {"account", target.accountId},
                                  {"company", textOf(c.state, "company_id")}, {"scheduling_config", configText},
                                  {"date_created", isoUTC(c.now)}, {"schedule_id", scheduleId},
                                  {"chat_id", target.chatId}});
      if (!r.attachments.empty()) m.set("attachments", r.attachments);
      // The reply gets a copy first, because the next line moves the message into the state.
      created.push_back(m);
      listOf(c.state, "scheduled_messages").push_back(std::move(m));
    }
  }
  listOf(c.state, "schedules").push_back(std::move(schedule));
  return Reply{makeObject({{"mode", "scheduled"}, {"scheduled_messages", std::move(created)}}), {}};
}

// When a recurring send starts: the repeat object's starts_at, else the one
// date given, else the next `time` of day, else now.
Checked<std::string> recurringStart(const SendRequest& r, Seconds now) {
  if (r.dates.size() > 1) return invalid("a recurring message takes at most one date (its first day)");
  if (r.dates.size() == 1) {
    PARLORA_TRY_ASSIGN(const Seconds t, dateInstant(r, r.dates.front()));
    return isoUTC(t);
  }
  if (!r.clock) return isoUTC(now);
  // "Today" is the day in the request's zone, which near midnight can differ from the UTC day.
  auto local = toLocal(now, r.timezone);
  Day day = local ? local->day : dayOf(now);
  auto t = toUTC(day, *r.clock, r.timezone);
  // With 10:00 as the local time, a `time` of 09:00 starts tomorrow and 11:00 starts today.
  // Tomorrow is converted from its own date instead of adding 24 hours, so the clock time holds
  // across a daylight saving change.
  if (t && *t < now) t = toUTC(day + std::chrono::days{1}, *r.clock, r.timezone);
  return isoUTC(t.value_or(now));
}

// Stores a schedule only; no scheduled_messages are created here, unlike in sendOnDates.
Outcome sendRecurring(Call& c, const SendRequest& r, const std::vector<Target>& targets) {
  PARLORA_TRY_ASSIGN(json::Value schedule, scheduleFor(c, r, targets));
  if (r.repeat->isString()) {
    // The short form is forgiving about case and spaces, so " Weekly " is stored as "weekly". The
    // frequency inside a repeat object has to match exactly, since completeSchedule checks it as
    // given.
    std::string freq = text::toLower(text::trimSpace(r.repeat->asString()));
    if (std::ranges::find(kFrequencies, freq) == std::end(kFrequencies)) {
      return invalid("repeat must be one of daily, weekly, monthly, yearly, or a schedule object");
    }
    schedule.set("frequency", freq);
  } else {
    PARLORA_TRY(onlyMembers(*r.repeat, kRepeatMembers));
    for (const json::Member& m : r.repeat->asObject()) schedule.set(m.key, m.value);
    if (!schedule.find("frequency")) return invalid("repeat.frequency is required");
  }
  // Has to be settled before completeSchedule, which knows nothing of `date` and `time` and would
  // start the schedule now.
  if (!schedule.find("starts_at")) {
    PARLORA_TRY_ASSIGN(const std::string start, recurringStart(r, c.now));
    schedule.set("starts_at", start);
  }
  // Set explicitly because completeSchedule would read a null frequency as one_time. As a
  // recurring schedule it is refused for lacking a valid frequency.
  schedule.set("schedule_type", "recurring");
  PARLORA_TRY(completeSchedule(schedule, c.now));
  // Stores a copy, since the reply below takes the schedule itself by move.
  listOf(c.state, "schedules").push_back(schedule);
  return Reply{makeObject({{"mode", "recurring"}, {"schedule", std::move(schedule)}}), {}};
}

Outcome sendMessage(Call& c) {
  PARLORA_TRY_ASSIGN(const SendRequest request, readRequest(c.body));
  PARLORA_TRY_ASSIGN(const std::vector<Target> targets, resolveTargets(c, request));
  // repeat is tested before the dates because a recurring message may also carry one date, its
  // first day. What remains after both tests is an immediate send, the one case in which
  // start_agent is accepted.
  if (request.repeat) return sendRecurring(c, request, targets);
  if (!request.dates.empty()) return sendOnDates(c, request, targets);
  return sendNow(c, request, targets);
}

}  // namespace

std::vector<Route> sendMessageRoutes() { return {{"POST", {"messages"}, true, sendMessage}}; }

}  // namespace parlora::sandbox
