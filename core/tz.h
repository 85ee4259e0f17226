// Calendar dates in the agency's fixed zone, UTC+5 without daylight saving,
// and the computer's own local date for the names of backup copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

inline constexpr const char* kZoneName = "Ташкент";
inline constexpr int64_t kZoneOffsetSec = 5 * 3600;

// Unix time in milliseconds from the system clock.
int64_t nowMs();

// YYYY-MM-DD of a Unix time (milliseconds) in the fixed zone.
std::string zoneDate(int64_t unixMs);
// HH:MM of a Unix time (milliseconds) in the fixed zone.
std::string zoneClock(int64_t unixMs);
// Unix milliseconds of midnight in the fixed zone of a YYYY-MM-DD text; false when it is not one.
bool zoneMidnight(std::string_view date, int64_t* unixMs);

// Calendar arithmetic in UTC, the same on every system (no C library time zone calls).
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day);
int daysInMonth(int64_t year, int month);
// A Unix time's UTC fields: year, month 1-12, day, hour, minute, second, weekday 0 (Sunday)-6.
struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second, weekday;
};
CivilTime civilFromUnix(int64_t unixSec);

// The computer's local date YYYY-MM-DD and local date-time YYYYMMDD-HHMMSS.
std::string localDate(int64_t unixMs);
std::string localStamp(int64_t unixMs);

}  // namespace kr
