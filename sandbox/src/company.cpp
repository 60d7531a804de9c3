// Settings, profile and the online schedule of WhatsApp accounts: read and
// merged by PATCH, member by member, each checked before anything changes.
#include <algorithm>
#include <array>

#include "objects.hpp"
#include "routes.hpp"
#include "support/text.hpp"

namespace parlora::sandbox {

namespace {

// Each PATCH handler passes the body to merge with a table of the members it may change. merge
// finds the rule for each member, has check test the value against the rule's Shape, and writes to
// its target only after all of them pass. The profile also holds a nested `companies` object with
// a table of its own, so updateProfile merges twice into a working value before it replaces the
// stored one.
constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

// What a PATCH member may hold.
enum class Shape {
  boolean,
  nullableText,
  clockOrNull,
  timezoneOrNull,
  varianceOrNull,
  weekdays,
  mode,
  email
};

// Tests one value; `key` serves only to name the member in the error text.
Checked<void> check(std::string_view key, const json::Value& v, Shape shape) {
  auto bad = [&](std::string what) { return invalid(std::string(key) + " must be " + what); };
  switch (shape) {
    case Shape::boolean:
      if (!v.isBool()) return bad("true or false");
      return {};
    case Shape::nullableText:
      if (!v.isNull() && !v.isString()) return bad("a string or null");
      return {};
    case Shape::clockOrNull:
      if (!v.isNull() && !(v.isString() && parseClock(v.asString()))) return bad("a time HH:MM or null");
      return {};
    case Shape::timezoneOrNull:
      if (!v.isNull() && !(v.isString() && isKnownTimezone(v.asString()))) return bad("a known time zone or null");
      return {};
    case Shape::varianceOrNull:
      if (v.isNull()) return {};
      // The order matters: the number is read only once `v` is known to be one, and its integer
      // value only when it is an integer. 0 and 240 pass; -1, 241 and 2.5 do not.
      if (!v.isNumber() || !v.asNumber().isInteger || v.asNumber().integer < 0 || v.asNumber().integer > 240) {
        return bad("a number of minutes from 0 to 240, or null");
      }
      return {};
    case Shape::weekdays:
      // An empty array passes, since all_of holds for no elements, and so do repeated days. Names
      // must match in lower case: "Monday" is refused.
      if (v.isArray() && std::ranges::all_of(v.asArray(), [](const json::Value& d) {
            return d.isString() && std::ranges::find(kWeekdays, d.asString()) != kWeekdays.end();
          })) {
        return {};
      }
      return bad("an array of weekday names (monday ... sunday)");
    case Shape::mode:
      if (v.isString() && (v.asString() == "AUTO" || v.asString() == "DRAFT")) return {};
      return bad("AUTO or DRAFT");
    case Shape::email:
      if (v.isNull() || (v.isString() && v.asString().find('@') != std::string::npos)) return {};
      return bad("an email address or null");
  }
  // Every Shape above returns in its own case. A new one without a case would end here and accept
  // any value.
  return {};
}

struct MemberRule {
  std::string_view key;
  Shape shape;
};

// Checks every member of `body` against `rules`, then merges them into `target`.
Checked<void> merge(json::Value& target, const json::Value& body, std::span<const MemberRule> rules) {
  // Two passes keep the update whole: with one loop, a bad second member would leave the first
  // already changed. A null that passes is stored as null and does not remove the member.
  for (const json::Member& m : body.asObject()) {
    auto rule = std::ranges::find(rules, m.key, &MemberRule::key);
    // Members outside the table are refused, not ignored, so a body holding `id` changes nothing.
    if (rule == rules.end()) return invalid("unknown or read-only field: " + m.key);
    PARLORA_TRY(check(m.key, m.value, rule->shape));
  }
  for (const json::Member& m : body.asObject()) target.set(m.key, m.value);
  return {};
}

// The schedule members are the only ones of an account that can be changed here.
constexpr MemberRule kAccountRules[] = {
    {"schedule_enabled", Shape::boolean},         {"schedule_days", Shape::weekdays},
    {"schedule_on_time", Shape::clockOrNull},     {"schedule_off_time", Shape::clockOrNull},
    {"schedule_variance", Shape::varianceOrNull}, {"schedule_timezone", Shape::timezoneOrNull},
};

constexpr MemberRule kSettingsRules[] = {
    {"activate_agent_on_new_conversation", Shape::boolean},
    {"activate_agent_on_new_message", Shape::boolean},
    {"activate_mode", Shape::mode},
    {"keep_chats_unread", Shape::boolean},
    {"complex_ui_enabled", Shape::boolean},
    {"start_command", Shape::nullableText},
    {"draft_command", Shape::nullableText},
    {"pause_command", Shape::nullableText},
    {"stop_command", Shape::nullableText},
    {"refresh_command", Shape::nullableText},
};

// `companies` is not listed because updateProfile takes it out first and checks it against
// kCompanyRules.
constexpr MemberRule kProfileRules[] = {
    {"first_name", Shape::nullableText},
    {"last_name", Shape::nullableText},
    {"email", Shape::email},
};

constexpr MemberRule kCompanyRules[] = {
    {"name", Shape::nullableText},    {"email", Shape::email},          {"phone", Shape::nullableText},
    {"website", Shape::nullableText}, {"country", Shape::nullableText},
};

Outcome updateAccount(Call& c) {
  json::Value* account = findById(listOf(c.state, "accounts"), c.request.segments[2]);
  if (!account) return notFound("Account not found");
  // Merges straight into the account in the state, which is fine for a single merge because it
  // writes nothing on failure.
  PARLORA_TRY(merge(*account, c.body, kAccountRules));
  return Reply{*account, {}};
}

// The pointer from field() is used without a test, so the state must hold `settings`; the profile
// handlers rely on `profile` in the same way.
Outcome getSettings(Call& c) { return Reply{*field(c.state, "settings"), {}}; }

Outcome updateSettings(Call& c) {
  json::Value& settings = *field(c.state, "settings");
  PARLORA_TRY(merge(settings, c.body, kSettingsRules));
  return Reply{settings, {}};
}

Outcome getProfile(Call& c) { return Reply{*field(c.state, "profile"), {}}; }

Outcome updateProfile(Call& c) {
  json::Value& profile = *field(c.state, "profile");
  json::Value rest = json::Object{};
  const json::Value* company = c.body.find("companies");
  for (const json::Member& m : c.body.asObject()) {
    if (m.key != "companies") rest.set(m.key, m.value);
  }
  // A null is refused too, so the nested object cannot be cleared this way.
  if (company && !company->isObject()) return invalid("companies must be an object");
  // Both merges work on `merged`: a valid first_name sent with a bad companies.email must leave
  // the stored profile as it was.
  json::Value merged = profile;
  PARLORA_TRY(merge(merged, rest, kProfileRules));
  if (company) {
    json::Value* current = field(merged, "companies");
    // Starts from the present company members so that those not sent are kept, or from an empty
    // object when there are none.
    json::Value target = current && current->isObject() ? *current : json::Value(json::Object{});
    PARLORA_TRY(merge(target, *company, kCompanyRules));
    merged.set("companies", std::move(target));
  }
  // The only write to the stored profile, reached once both merges have passed.
  profile = std::move(merged);
  return Reply{profile, {}};
}

}  // namespace

std::vector<Route> companyRoutes() {
  return {
      {"PATCH", {"accounts", ":id"}, true, updateAccount},
      {"GET", {"settings"}, false, getSettings},
      {"PATCH", {"settings"}, true, updateSettings},
      {"GET", {"profile"}, false, getProfile},
      {"PATCH", {"profile"}, true, updateProfile},
  };
}

}  // namespace parlora::sandbox
