/*
 * Turns text into calendar values and back, and moves times between UTC and a time zone. The
 * parsers check length and separators before they read digits, and answer nullopt for text that
 * does not fit. parseDateTime is built from parseDay, parseClock and parseOffset, while toUTC and
 * toLocal handle UTC names and fixed offsets by plain arithmetic. For zones of the system database
 * they call the C library, which takes its zone from the process-wide TZ variable, so those calls
 * run inside withZone under one mutex.
 */
#include "dates.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace parlora::sandbox {

namespace chr = std::chrono;

namespace {

constexpr std::string_view kZoneDir = "/usr/share/zoneinfo/";

// Reads exactly `n` decimal digits at `pos`, checking the bounds first, so callers may pass a
// position past the end. `out` is written only on success. Callers here ask for at most four
// digits, which cannot overflow an int.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// "+HH:MM" or "-HH:MM" at the whole of `s`.
std::optional<chr::minutes> parseOffset(std::string_view s) {
  int h = 0, m = 0;
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return std::nullopt;
  if (!digits(s, 1, 2, h) || !digits(s, 4, 2, m) || h > 23 || m > 59) return std::nullopt;
  // The sign covers hours and minutes together: "-05:30" becomes 330 minutes and is then negated
  // to -330.
  chr::minutes off{h * 60 + m};
  return s[0] == '-' ? -off : off;
}

bool isUTCName(std::string_view tz) { return tz == "UTC" || tz == "GMT" || tz == "Z" || tz == "Etc/UTC"; }

// A zone name that can only name a file under the zone folder.
bool safeZoneName(std::string_view tz) {
  // Refusing a leading '/' and ".." keeps the joined path below kZoneDir. This must run before the
  // name reaches the file system or TZ.
  if (tz.empty() || tz.size() > 64 || tz.front() == '/' || tz.find("..") != std::string_view::npos) return false;
  for (char c : tz) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// TZ is process-wide: every use of it goes through this lock.
std::mutex& zoneMutex() {
  static std::mutex m;
  return m;
}

// Runs `fn` with TZ set to `zone`, then restores TZ.
template <class F>
auto withZone(std::string_view zone, F&& fn) {
  // The mutex is not recursive, so `fn` must not call withZone again.
  std::lock_guard lock(zoneMutex());
  const char* old = std::getenv("TZ");
  std::optional<std::string> saved;
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  if (old) saved = old;
  setenv("TZ", std::string(zone).c_str(), 1);
  // localtime_r is not required to look at TZ itself, so the new value has to be loaded here.
  tzset();
  auto result = fn();
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    // A TZ that was unset must become unset again; an empty value would mean something different
    // to the C library.
    unsetenv("TZ");
  }
  tzset();
  return result;
}

}  // namespace

// Floor rounds towards the past, so one second before 1970 belongs to 1969-12-31 and the time left
// over within the day is not negative.
Day dayOf(Seconds t) { return chr::floor<chr::days>(t); }

std::string dayText(Day d) {
  chr::year_month_day ymd{d};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string isoUTC(Seconds t) {
  Day d = dayOf(t);
  chr::hh_mm_ss hms{t - d};
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02dZ", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return dayText(d) + buf;
}

std::optional<Day> parseDay(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return std::nullopt;
  chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
  // The conversion below would accept an impossible day and roll it over, turning 2025-02-30 into
  // 2025-03-02.
  if (!ymd.ok()) return std::nullopt;
  return Day{ymd};
}

std::optional<chr::seconds> parseClock(std::string_view s) {
  int h = 0, m = 0;
  if (s.size() != 5 || s[2] != ':' || !digits(s, 0, 2, h) || !digits(s, 3, 2, m)) return std::nullopt;
  if (h > 23 || m > 59) return std::nullopt;
  return chr::hours{h} + chr::minutes{m};
}

// Walks `pos` along the text after the fixed 16 characters. For "2025-05-01T09:30:15.250+08:00" it
// goes from 16 to 19 after the seconds and to 23 after the fraction, leaving "+08:00", which gives
// an offset of 480 minutes.
std::optional<DateTime> parseDateTime(std::string_view s) {
  if (s.size() < 16 || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
  auto day = parseDay(s.substr(0, 10));
  auto clock = parseClock(s.substr(11, 5));
  if (!day || !clock) return std::nullopt;
  DateTime dt{*day, *clock, std::nullopt};
  size_t pos = 16;
  int sec = 0;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2, sec) || sec > 59) return std::nullopt;
    dt.timeOfDay += chr::seconds{sec};
    pos += 3;
    if (pos < s.size() && s[pos] == '.') {
      size_t end = pos + 1;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      if (end == pos + 1) return std::nullopt;
      pos = end;  // fractions of a second are dropped
    }
  }
  std::string_view rest = s.substr(pos);
  // Without a zone suffix `offset` stays empty, which lets the caller tell this from an explicit
  // "Z" with offset zero.
  if (rest.empty()) return dt;
  if (rest == "Z") {
    dt.offset = chr::minutes{0};
    return dt;
  }
  dt.offset = parseOffset(rest);
  if (!dt.offset) return std::nullopt;
  return dt;
}

bool isKnownTimezone(std::string_view tz) {
  if (isUTCName(tz) || parseOffset(tz)) return true;
  if (!safeZoneName(tz)) return false;
  std::error_code ec;
  // The error_code overload makes a failed lookup count as unknown instead of throwing. A folder
  // such as "Asia" is not a regular file and is refused too.
  return std::filesystem::is_regular_file(std::filesystem::path(std::string(kZoneDir) + std::string(tz)), ec);
}

std::optional<Seconds> toUTC(Day day, chr::seconds timeOfDay, std::string_view tz) {
  Seconds wall = Seconds{day} + timeOfDay;
  if (isUTCName(tz)) return wall;
  // Local time is UTC plus the offset, so the offset is subtracted: 09:30 at +08:00 is 01:30 UTC.
  if (auto off = parseOffset(tz)) return wall - *off;
  if (!isKnownTimezone(tz)) return std::nullopt;
  chr::year_month_day ymd{day};
  chr::hh_mm_ss hms{timeOfDay};
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  // A negative value asks mktime to work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = withZone(tz, [&] { return std::mktime(&tm); });
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return Seconds{chr::seconds{t}};
}

std::optional<DateTime> toLocal(Seconds t, std::string_view tz) {
  chr::seconds shift{0};
  if (auto off = parseOffset(tz)) {
    shift = *off;
  } else if (!isUTCName(tz)) {
    if (!isKnownTimezone(tz)) return std::nullopt;
    std::time_t raw = static_cast<std::time_t>(t.time_since_epoch().count());
    std::tm tm{};
    bool ok = withZone(tz, [&] { return localtime_r(&raw, &tm) != nullptr; });
    if (!ok) return std::nullopt;
    // tm_gmtoff is in seconds east of UTC and already includes daylight saving time at that
    // instant.
    shift = chr::seconds{tm.tm_gmtoff};
  }
  Seconds wall = t + shift;
  // The day is taken after the shift, since it can differ from the UTC day: 20:00 UTC at +08:00 is
  // 04:00 on the next day.
  Day d = dayOf(wall);
  return DateTime{d, wall - d, std::nullopt};
}

}  // namespace parlora::sandbox
