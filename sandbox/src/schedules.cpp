// Message schedules (list, get, create, update, delete) and the scheduled
// deliveries of today and tomorrow (list, delete).
#include <algorithm>

#include "objects.hpp"
#include "routes.hpp"
#include "scheduling.hpp"

namespace parlora::sandbox {

namespace {

// The members a caller may write. The id, company and date_created are absent, so a request that
// names them is refused.
constexpr std::string_view kScheduleMembers[] = {
    "content",  "status",   "timezone", "schedule_type", "send_at",      "send_ats", "starts_at", "ends_at",
    "frequency", "interval", "by_day",  "by_month_day",  "count",        "chats",    "chat_bundles"};

constexpr std::string_view kOneTimeMembers[] = {"send_at", "send_ats"};
// Together with kOneTimeMembers, the members that updateSchedule clears when the kind changes.
// starts_at is in neither list and so survives the change.
constexpr std::string_view kRecurringMembers[] = {"frequency", "interval", "by_day", "by_month_day", "count", "ends_at"};

// Copies the caller's members into `schedule`, turning chat and bundle ids
// into references.
Checked<void> putMembers(json::Value& schedule, const json::Value& body, const json::Value& state) {
  // Runs before anything is copied, so an unknown member is refused with `schedule` still
  // unchanged.
  PARLORA_TRY(onlyMembers(body, kScheduleMembers));
  for (const json::Member& m : body.asObject()) {
    if (m.key == "chats" || m.key == "chat_bundles") {
      PARLORA_TRY_ASSIGN(auto ids, idList(body, m.key));
      // When idList yields no list, an empty one is used, which clears the references. The key is
      // passed along with the ids.
      auto refs = m.key == "chats" ? chatRefs(state, ids.value_or(std::vector<std::string>{}), m.key)
                                   : bundleRefs(state, ids.value_or(std::vector<std::string>{}), m.key);
      if (!refs) return parlora::unexpected(refs.error());
      schedule.set(m.key, std::move(*refs));
    } else {
      schedule.set(m.key, m.value);
    }
  }
  return {};
}

Outcome listSchedules(Call& c) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  const std::string* status = c.request.param("status");
  // An empty status parameter counts as no filter, here and in the loop below.
  if (status && !status->empty() && std::ranges::find(kScheduleStatuses, *status) == std::end(kScheduleStatuses)) {
    return invalid("status must be one of draft, active, paused, completed, cancelled");
  }
  json::Array picked;
  for (const json::Value& s : listOf(c.state, "schedules")) {
    if (!status || status->empty() || textOf(s, "status") == *status) picked.push_back(s);
  }
  picked = newestFirst(std::move(picked), "date_created");
  picked = firstN(std::move(picked), n);
  // Taken before the list is moved into the reply. It is the number returned after the cut to `n`,
  // not the number of matches.
  size_t count = picked.size();
  return Reply{std::move(picked), pageMeta(n, count)};
}

Outcome getSchedule(Call& c) {
  const json::Value* s = findById(listOf(c.state, "schedules"), c.request.segments[2]);
  if (!s) return notFound("Schedule not found");
  return Reply{*s, {}};
}

Outcome createSchedule(Call& c) {
  // The defaults go in first so that the caller's members can replace status, chats and
  // chat_bundles.
  json::Value s = makeObject({{"id", c.newId()},
                              {"status", "active"},
                              {"company", textOf(c.state, "company_id")},
                              {"chats", json::Array{}},
                              {"chat_bundles", json::Array{}},
                              {"date_created", isoUTC(c.now)}});
  PARLORA_TRY(putMembers(s, c.body, c.state));
  // Runs on the merged object before it joins the list, so a schedule that fails here is not
  // stored.
  PARLORA_TRY(completeSchedule(s, c.now));
  listOf(c.state, "schedules").push_back(s);
  return Reply{s, {}, 201};
}

Outcome updateSchedule(Call& c) {
  json::Value* s = findById(listOf(c.state, "schedules"), c.request.segments[2]);
  if (!s) return notFound("Schedule not found");
  // Edits go to a copy, and a failed check leaves the stored schedule as it was. `s` points into
  // the list, so nothing may add or remove schedules before the copy is written back.
  json::Value next = *s;
  // A change of kind drops the members of the old kind that the caller did not restate.
  std::string type = textOf(c.body, "schedule_type");
  // textOf gives "" when schedule_type is absent or not a string, so such a request clears nothing
  // here.
  if (!type.empty() && type != textOf(next, "schedule_type")) {
    for (auto members : {std::span<const std::string_view>(kOneTimeMembers), std::span<const std::string_view>(kRecurringMembers)}) {
      for (std::string_view key : members) {
        // Both groups are cleared, including members of the new kind that the caller left out.
        // Switching a one-time schedule to a recurring one with just schedule_type and frequency
        // sets send_at, send_ats, interval, by_day, by_month_day, count and ends_at to null.
        if (!c.body.find(key)) next.set(std::string(key), nullptr);
      }
    }
  }
  // A new send_at replaces the old list of times, and the other way round.
  if (c.body.find("send_at") && !c.body.find("send_ats")) next.set("send_ats", nullptr);
  // If the request has both members, neither is cleared here and both are copied below.
  if (c.body.find("send_ats") && !c.body.find("send_at")) next.set("send_at", nullptr);
  // Must follow the clearing above, which works on the old values; completeSchedule then sees the
  // merged result, not just the members sent.
  PARLORA_TRY(putMembers(next, c.body, c.state));
  PARLORA_TRY(completeSchedule(next, c.now));
  *s = next;
  return Reply{next, {}};
}

Outcome deleteSchedule(Call& c) {
  json::Array& schedules = listOf(c.state, "schedules");
  std::string id = c.request.segments[2];
  if (!findById(schedules, id)) return notFound("Schedule not found");
  std::erase_if(schedules, [&](const json::Value& s) { return textOf(s, "id") == id; });
  // Deliveries of the schedule that have not gone out go with it.
  std::erase_if(listOf(c.state, "scheduled_messages"), [&](const json::Value& m) {
    // Deliveries with another status stay in the list after their schedule is gone.
    return textOf(m, "schedule_id") == id && textOf(m, "status") == "pending";
  });
  return Reply{makeObject({{"id", id}, {"deleted", true}}), {}};
}

Outcome listScheduledMessages(Call& c) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  Day today = dayOf(c.now);
  Day day = today;
  if (const std::string* date = c.request.param("date"); date && !date->empty()) {
    auto parsed = parseDay(*date);
    // Compares calendar days in UTC: with a clock of 2025-05-01T23:30:00Z, the accepted dates are
    // 2025-05-01 and 2025-05-02.
    if (!parsed || (*parsed != today && *parsed != today + std::chrono::days{1})) {
      return invalid("date must be today or tomorrow (UTC) as YYYY-MM-DD");
    }
    day = *parsed;
  }
  // ISO-8601 text starts with its day, so a prefix test picks that day's deliveries: "2025-05-01"
  // matches "2025-05-01T09:30:00Z".
  std::string prefix = dayText(day);
  json::Array picked;
  for (const json::Value& m : listOf(c.state, "scheduled_messages")) {
    if (textOf(m, "date_scheduled").starts_with(prefix)) picked.push_back(m);
  }
  // Earliest first, so the cut to `n` drops the latest deliveries. Equal times keep their stored
  // order.
  std::ranges::stable_sort(picked, [](const json::Value& a, const json::Value& b) {
    return textOf(a, "date_scheduled") < textOf(b, "date_scheduled");
  });
  picked = firstN(std::move(picked), n);
  size_t count = picked.size();
  json::Value meta = pageMeta(n, count);
  // Tells the caller which day was used, which matters when the date parameter was left out.
  meta.set("date", prefix);
  return Reply{std::move(picked), std::move(meta)};
}

Outcome deleteScheduledMessage(Call& c) {
  json::Array& list = listOf(c.state, "scheduled_messages");
  std::string id = c.request.segments[2];
  const json::Value* m = findById(list, id);
  if (!m) return notFound("Scheduled message not found");
  // A delivery that is no longer pending is kept, and the 409 answer names its status.
  if (textOf(*m, "status") != "pending") {
    return conflict("Only pending scheduled messages can be deleted (this one is " + textOf(*m, "status") + ")");
  }
  // Comes after the last use of `m`, since erasing can invalidate pointers into the list.
  std::erase_if(list, [&](const json::Value& e) { return textOf(e, "id") == id; });
  return Reply{makeObject({{"id", id}, {"deleted", true}}), {}};
}

}  // namespace

// The third value marks routes that change the state. The POST, PATCH and DELETE handlers edit
// c.state directly, so they need it to be true; the GET handlers leave the state's contents alone.
std::vector<Route> scheduleRoutes() {
  return {
      {"GET", {"schedules"}, false, listSchedules},
      {"POST", {"schedules"}, true, createSchedule},
      {"GET", {"schedules", ":id"}, false, getSchedule},
      {"PATCH", {"schedules", ":id"}, true, updateSchedule},
      {"DELETE", {"schedules", ":id"}, true, deleteSchedule},
      {"GET", {"scheduled-messages"}, false, listScheduledMessages},
      {"DELETE", {"scheduled-messages", ":id"}, true, deleteScheduledMessage},
  };
}

}  // namespace parlora::sandbox
