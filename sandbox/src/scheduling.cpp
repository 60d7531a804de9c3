/*
 * Turns the schedule members of a request into a complete schedule object and refuses combinations
 * that contradict each other. completeSchedule checks what both kinds of schedule share, settles
 * the zone and the type, then hands over to completeRecurring or completeOneTime, which rewrite
 * the instants as UTC text and derive the remaining members. Both read times through instantOf, so
 * a time without an offset is taken in the schedule's own zone. The object is changed in place
 * while the checks proceed, so after an error it may be partly filled. The reference helpers look
 * ids up in the state and give back id and name pairs.
 */
#include "scheduling.hpp"

#include <algorithm>

#include "objects.hpp"
#include "support/text.hpp"

namespace parlora::sandbox {

namespace chr = std::chrono;

namespace {

// Sunday comes first because weekdayCode indexes this table with the C encoding of a weekday,
// where Sunday is 0 and Saturday 6. checkRecurrenceMembers also uses it as the set of accepted
// codes, in upper case.
constexpr std::string_view kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

bool oneOf(std::span<const std::string_view> set, std::string_view v) { return std::ranges::find(set, v) != set.end(); }

// {"id", "name"} references to the elements of `list` named by `ids`.
Checked<json::Value> refsTo(const json::Array& list, const std::vector<std::string>& ids, const std::string& missing) {
  json::Array refs;
  for (const std::string& id : ids) {
    const json::Value* e = findById(list, id);
    // One unknown id refuses the whole list, so a caller never stores a partial set of references.
    if (!e) return invalid(missing + ": " + id);
    std::string name = textOf(*e, "name");
    refs.push_back(makeObject({{"id", id}, {"name", name.empty() ? json::Value() : json::Value(name)}}));
  }
  return json::Value(std::move(refs));
}

std::string compactUTC(Seconds t) {
  std::string iso = isoUTC(t);  // 2025-05-01T09:00:00Z -> 20250501T090000Z
  std::erase(iso, '-');
  std::erase(iso, ':');
  return iso;
}

// ["MO","WE"] becomes "MO,WE" and [1,-1] becomes "1,-1". An absent list gives empty text, which
// rruleOf takes as the sign to leave that part of the rule out.
std::string joined(const json::Value* list) {
  std::string out;
  if (!list || !list->isArray()) return out;
  for (const json::Value& e : list->asArray()) {
    if (!out.empty()) out += ',';
    if (e.isString()) {
      out += e.asString();
    } else if (e.isNumber()) {
      out += std::to_string(e.asNumber().integer);
    }
  }
  return out;
}

// Expects members that checkRecurrenceMembers has accepted. A weekly schedule on Mondays with no
// interval gives FREQ=WEEKLY;INTERVAL=1;BYDAY=MO.
std::string rruleOf(const json::Value& s) {
  std::string rule = "FREQ=" + text::toUpper(textOf(s, "frequency"));
  const json::Value* interval = s.find("interval");
  rule += ";INTERVAL=" + std::to_string(interval && interval->isNumber() ? interval->asNumber().integer : 1);
  if (std::string days = joined(s.find("by_day")); !days.empty()) rule += ";BYDAY=" + days;
  if (std::string days = joined(s.find("by_month_day")); !days.empty()) rule += ";BYMONTHDAY=" + days;
  const json::Value* count = s.find("count");
  if (count && count->isNumber()) rule += ";COUNT=" + std::to_string(count->asNumber().integer);
  std::string ends = textOf(s, "ends_at");
  if (!ends.empty()) {
    // completeRecurring has already rewritten ends_at as UTC text ending in Z, so the offset in
    // the text decides and the zone passed here has no effect.
    auto until = instantOf("ends_at", ends, "UTC", true);
    if (until) rule += ";UNTIL=" + compactUTC(*until);
  }
  return rule;
}

Checked<void> checkRecurrenceMembers(const json::Value& s) {
  std::string freq = textOf(s, "frequency");
  if (!oneOf(kFrequencies, freq)) return invalid("frequency must be one of daily, weekly, monthly, yearly");
  PARLORA_TRY(optInteger(s, "interval", 1, 365));
  PARLORA_TRY(optInteger(s, "count", 1, 1000));
  // This also settles that a by_day which is not null is a list, which completeRecurring relies on
  // when it calls asArray without testing the type.
  PARLORA_TRY_ASSIGN(auto days, optTextList(s, "by_day"));
  for (const std::string& d : days.value_or(std::vector<std::string>{})) {
    if (!oneOf(kDayCodes, d)) return invalid("by_day must hold day codes MO, TU, WE, TH, FR, SA, SU");
  }
  if (const json::Value* md = s.find("by_month_day"); md && !md->isNull()) {
    // 31 and -1 pass, while 0, 32, -2 and fractions do not. An empty array passes too and adds no
    // BYMONTHDAY to the rule.
    bool ok = md->isArray() && std::ranges::all_of(md->asArray(), [](const json::Value& d) {
      if (!d.isNumber() || !d.asNumber().isInteger) return false;
      int64_t n = d.asNumber().integer;
      return (n >= 1 && n <= 31) || n == -1;
    });
    if (!ok) return invalid("by_month_day must hold days of the month 1 to 31, or -1 for the last day");
  }
  return {};
}

Checked<void> completeRecurring(json::Value& s, std::string_view tz, Seconds now) {
  // Null has to pass: this method stores both members as null at its end, and a stored schedule
  // comes through here again after an update.
  for (std::string_view key : {"send_at", "send_ats"}) {
    const json::Value* v = s.find(key);
    if (v && !v->isNull()) return invalid(std::string(key) + " is only for one_time schedules");
  }
  PARLORA_TRY(checkRecurrenceMembers(s));
  std::string starts = textOf(s, "starts_at");
  Seconds start = now;
  if (!starts.empty()) {
    PARLORA_TRY_ASSIGN(auto t, instantOf("starts_at", starts, tz, true));
    start = t;
  }
  // The start is written back even when it defaulted to now, so completing the schedule again
  // later keeps the first start instead of moving it.
  s.set("starts_at", isoUTC(start));
  if (std::string ends = textOf(s, "ends_at"); !ends.empty()) {
    PARLORA_TRY_ASSIGN(auto t, instantOf("ends_at", ends, tz, true));
    if (t < start) return invalid("ends_at must not be before starts_at");
    s.set("ends_at", isoUTC(t));
  }
  const json::Value* interval = s.find("interval");
  if (!interval || interval->isNull()) s.set("interval", json::Value::integer(1));
  const json::Value* byDay = s.find("by_day");
  // A weekly schedule without days repeats on the weekday of its start, as seen in its own zone. A
  // start of 2025-05-01T23:30Z is a Thursday in UTC but already Friday 08:30 in Asia/Tokyo, so
  // by_day becomes ["FR"] there.
  if (textOf(s, "frequency") == "weekly" && (!byDay || byDay->isNull() || byDay->asArray().empty())) {
    auto local = toLocal(start, tz);
    s.set("by_day", json::Array{json::Value(weekdayCode(local ? local->day : dayOf(start)))});
  }
  s.set("send_at", nullptr);
  s.set("send_ats", nullptr);
  // Must come last, since the rule is built from the interval, by_day and ends_at settled above.
  s.set("rrule", rruleOf(s));
  return {};
}

// Merges send_at and send_ats into one sorted list without repeats, stores it in send_ats, and
// puts its earliest instant in send_at and starts_at.
Checked<void> completeOneTime(json::Value& s, std::string_view tz) {
  for (std::string_view key : {"frequency", "interval", "by_day", "by_month_day", "count", "ends_at"}) {
    const json::Value* v = s.find(key);
    if (v && !v->isNull()) return invalid(std::string(key) + " is only for recurring schedules");
  }
  std::vector<std::string> times;
  if (std::string at = textOf(s, "send_at"); !at.empty()) times.push_back(at);
  PARLORA_TRY_ASSIGN(auto many, optTextList(s, "send_ats"));
  if (many) times.insert(times.end(), many->begin(), many->end());
  if (times.empty()) return invalid("send_at or send_ats is required for a one_time schedule");
  std::vector<std::string> normalized;
  for (const std::string& t : times) {
    PARLORA_TRY_ASSIGN(auto at, instantOf("send_at", t, tz, false));
    normalized.push_back(isoUTC(at));
  }
  // Text order equals time order here because the instants are UTC text with the largest unit
  // first. Converting before comparing also exposes repeats: 11:00+02:00 and 09:00Z both become
  // 09:00:00Z. unique drops only neighbours, so the sort has to come before it.
  std::ranges::sort(normalized);
  auto dup = std::ranges::unique(normalized);
  normalized.erase(dup.begin(), dup.end());
  s.set("send_at", normalized.front());
  s.set("send_ats", textArray(normalized));
  s.set("starts_at", normalized.front());
  s.set("rrule", nullptr);
  return {};
}

}  // namespace

Checked<Seconds> instantOf(std::string_view key, std::string_view text, std::string_view tz, bool dayAllowed) {
  if (auto dt = parseDateTime(text)) {
    // An offset in the text wins over `tz`. It is subtracted to reach UTC: 11:00+02:00 gives
    // 09:00Z.
    if (dt->offset) return Seconds{dt->day} + dt->timeOfDay - *dt->offset;
    if (auto t = toUTC(dt->day, dt->timeOfDay, tz)) return *t;
  } else if (auto day = parseDay(text); day && dayAllowed) {
    if (auto t = toUTC(*day, chr::seconds{0}, tz)) return *t;
  }
  // Reached when the text has neither form, when a plain date is given where a time is needed, and
  // when toUTC yields no instant.
  return invalid(std::string(key) + " must be " + (dayAllowed ? "a date YYYY-MM-DD or " : "") +
                 "a date and time YYYY-MM-DDTHH:MM, optionally with seconds and an offset");
}

std::string weekdayCode(Day d) { return std::string(kDayCodes[chr::weekday{d}.c_encoding()]); }

Checked<json::Value> chatRefs(const json::Value& state, const std::vector<std::string>& ids, std::string_view key) {
  return refsTo(listOf(state, "chats"), ids, std::string(key) + ": unknown chat");
}

Checked<json::Value> bundleRefs(const json::Value& state, const std::vector<std::string>& ids, std::string_view key) {
  return refsTo(listOf(state, "chat_bundles"), ids, std::string(key) + ": unknown chat bundle");
}

Checked<std::optional<std::vector<std::string>>> idList(const json::Value& body, std::string_view key) {
  const json::Value* v = body.find(key);
  // An absent member gives nullopt but an empty array gives an empty list, so a caller can tell
  // "not given" from "no ids".
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isArray()) return invalid(std::string(key) + " must be an array of ids");
  std::vector<std::string> ids;
  for (const json::Value& e : v->asArray()) {
    std::string id = e.isString() ? e.asString() : textOf(e, "id");
    if (id.empty()) return invalid(std::string(key) + " must be an array of ids");
    ids.push_back(id);
  }
  return ids;
}

Checked<void> completeSchedule(json::Value& s, Seconds now) {
  // A send with image attachments may leave the caption out.
  const json::Value* images = s.find("attachments");
  bool hasImages = images && images->isArray() && !images->asArray().empty();
  if (hasImages) {
    PARLORA_TRY(optText(s, "content"));
  } else if (auto content = requiredText(s, "content"); !content) {
    return parlora::unexpected(content.error());
  }
  PARLORA_TRY_ASSIGN(auto zone, optText(s, "timezone"));
  std::string status = textOf(s, "status");
  if (!oneOf(kScheduleStatuses, status)) {
    return invalid("status must be one of draft, active, paused, completed, cancelled");
  }
  std::string tz = textOf(s, "timezone");
  if (tz.empty()) tz = "UTC";
  if (!isKnownTimezone(tz)) return invalid("timezone is not a known time zone: " + tz);
  s.set("timezone", tz);
  size_t targets = listOf(s, "chats").size() + listOf(s, "chat_bundles").size();
  if (targets == 0) return invalid("chats or chat_bundles must name at least one recipient");
  std::string type = textOf(s, "schedule_type");
  // Without a type, a frequency that is not null makes the schedule recurring. The result is
  // stored, so a later completion follows the stored type.
  if (type.empty()) {
    const json::Value* freq = s.find("frequency");
    type = freq && !freq->isNull() ? "recurring" : "one_time";
  }
  if (type != "one_time" && type != "recurring") return invalid("schedule_type must be one_time or recurring");
  s.set("schedule_type", type);
  auto done = type == "recurring" ? completeRecurring(s, tz, now) : completeOneTime(s, tz);
  if (!done) return done;
  s.set("date_updated", isoUTC(now));
  return {};
}

}  // namespace parlora::sandbox
