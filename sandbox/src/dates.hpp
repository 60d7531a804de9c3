// Calendar helpers of the sandbox: UTC instants as ISO-8601 text, the day and
// clock forms that request bodies use, and local times in a named time zone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace parlora::sandbox {

using Seconds = std::chrono::sys_seconds;
using Day = std::chrono::sys_days;

// "2025-05-01T09:30:00Z".
std::string isoUTC(Seconds t);
// "2025-05-01".
std::string dayText(Day d);
Day dayOf(Seconds t);

// Exactly YYYY-MM-DD naming a real calendar day.
std::optional<Day> parseDay(std::string_view s);
// Exactly HH:MM (00:00 to 23:59), as a time of day.
std::optional<std::chrono::seconds> parseClock(std::string_view s);

// A date with a time of day as a request gives it: "YYYY-MM-DDTHH:MM" with
// optional ":SS", optional fraction, and an optional "Z" or "+HH:MM" offset.
struct DateTime {
  Day day;
  std::chrono::seconds timeOfDay{0};
  std::optional<std::chrono::minutes> offset;  // set when the text carried Z or an offset
};
std::optional<DateTime> parseDateTime(std::string_view s);

// Whether `tz` names a zone: "UTC", "GMT", "Z", a fixed "+HH:MM"/"-HH:MM"
// offset, or a zone of the system's time zone database (e.g. Asia/Singapore).
bool isKnownTimezone(std::string_view tz);

// The UTC instant of a wall-clock time (`day` at `timeOfDay`) in zone `tz`,
// which must be known (isKnownTimezone); nullopt otherwise.
std::optional<Seconds> toUTC(Day day, std::chrono::seconds timeOfDay, std::string_view tz);

// The day and time of day that the UTC instant `t` shows on clocks in `tz`
// (a known zone).
std::optional<DateTime> toLocal(Seconds t, std::string_view tz);

}  // namespace parlora::sandbox
