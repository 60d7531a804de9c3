// Rules shared by the schedules endpoints and send-message: instants given
// in request bodies, recurrence members and their RRULE text, references to
// chats and chat bundles, and the completion of a schedule object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dates.hpp"
#include "routes.hpp"
#include "support/json.hpp"

namespace parlora::sandbox {

inline constexpr std::string_view kScheduleStatuses[] = {"draft", "active", "paused", "completed", "cancelled"};
inline constexpr std::string_view kFrequencies[] = {"daily", "weekly", "monthly", "yearly"};

// A member `key` holding "YYYY-MM-DDTHH:MM[:SS][Z|±HH:MM]" as a UTC instant;
// without an offset the wall-clock time is read in zone `tz`. With
// `dayAllowed`, a plain YYYY-MM-DD means midnight in `tz`.
Checked<Seconds> instantOf(std::string_view key, std::string_view text, std::string_view tz, bool dayAllowed);

// "MO".."SU" of a day.
std::string weekdayCode(Day d);

// {"id", "name"} references to the chats named by `ids`, refused when a chat
// is unknown. `key` names the body member in messages.
Checked<json::Value> chatRefs(const json::Value& state, const std::vector<std::string>& ids, std::string_view key);
// The same for chat bundles.
Checked<json::Value> bundleRefs(const json::Value& state, const std::vector<std::string>& ids, std::string_view key);

// The ids in a body member that lists chats or bundles as id strings or as
// objects with an "id"; nullopt when the member is absent or null.
Checked<std::optional<std::vector<std::string>>> idList(const json::Value& body, std::string_view key);

// Checks a schedule after a create or an update has put the caller's members
// in, fills the derived ones (schedule_type when not given, send_at/send_ats,
// interval, by_day, rrule, starts_at) and sets date_updated to `now`.
Checked<void> completeSchedule(json::Value& schedule, Seconds now);

}  // namespace parlora::sandbox
