// Fixed-zone dates are computed by shifting the Unix time, so the computer's zone never matters.
#include "core/tz.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace kr {
namespace {

// Uses the zone of the process, unlike the fixed-zone functions. localtime_r fills the caller's
// own tm, so threads share no result buffer.
std::tm localParts(int64_t unixMs) {
  std::time_t t = static_cast<std::time_t>(unixMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// C++ division truncates towards zero; this rounds down, which times before 1970 need: -1 / 86400
// is 0, but floorDiv gives -1, the day before the epoch.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end.
  y -= m <= 2;
  int64_t era = floorDiv(y, 400);
  int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. The fraction reproduces the month lengths: March gives 0,
  // April (153 + 2) / 5 = 31.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 is the day number of 1970-01-01 counted from
  // 0000-03-01, so that date gives 0.
  return era * 146097 + doe - 719468;
}

int daysInMonth(int64_t y, int m) {
  static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range has 0 days, so zoneMidnight's day check refuses it without a check of its
  // own.
  if (m < 1 || m > 12) return 0;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kLen[m - 1];
}

CivilTime civilFromUnix(int64_t unixSec) {
  int64_t days = floorDiv(unixSec, 86400);
  int64_t rest = unixSec - days * 86400;
  int64_t z = days + 719468;
  int64_t era = floorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  int64_t mp = (5 * doy + 2) / 153;
  CivilTime c{};
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  // floorDiv keeps the result in 0 to 6 before 1970 too: day -5 gives -1 + 7 = 6, a Saturday.
  c.weekday = static_cast<int>((days + 4) - floorDiv(days + 4, 7) * 7);  // 1970-01-01: Thursday
  return c;
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string zoneDate(int64_t unixMs) {
  // The offset is added first and the sum is then split as if it were UTC, which yields the zone's
  // own calendar fields.
  CivilTime c = civilFromUnix(floorDiv(unixMs, 1000) + kZoneOffsetSec);
  return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string zoneClock(int64_t unixMs) {
  CivilTime c = civilFromUnix(floorDiv(unixMs, 1000) + kZoneOffsetSec);
  return fmt::format("{:02}:{:02}", c.hour, c.minute);
}

bool zoneMidnight(std::string_view d, int64_t* unixMs) {
  // Shape and digits are checked before std::stoi, so it cannot throw here. On a false result
  // *unixMs is left untouched.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  int year = std::stoi(std::string(d.substr(0, 4)));
  int month = std::stoi(std::string(d.substr(5, 2)));
  int day = std::stoi(std::string(d.substr(8, 2)));
  // 2025-02-30 is not a date.
  if (day < 1 || day > daysInMonth(year, month)) return false;
  *unixMs = (daysFromCivil(year, month, day) * 86400 - kZoneOffsetSec) * 1000;
  return true;
}

std::string localDate(int64_t unixMs) {
  std::tm tm = localParts(unixMs);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string localStamp(int64_t unixMs) {
  std::tm tm = localParts(unixMs);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace kr
