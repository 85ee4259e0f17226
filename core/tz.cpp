// Fixed-zone dates are computed by shifting the Unix time, so the computer's zone never matters.
#include "core/tz.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace kr {
namespace {

std::tm utcParts(int64_t unixSec) {
  std::time_t t = static_cast<std::time_t>(unixSec);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::tm localParts(int64_t unixMs) {
  std::time_t t = static_cast<std::time_t>(unixMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string zoneDate(int64_t unixMs) {
  std::tm tm = utcParts(floorDiv(unixMs, 1000) + kZoneOffsetSec);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string zoneClock(int64_t unixMs) {
  std::tm tm = utcParts(floorDiv(unixMs, 1000) + kZoneOffsetSec);
  return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
}

bool zoneMidnight(std::string_view d, int64_t* unixMs) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  std::tm tm{};
  tm.tm_year = std::stoi(std::string(d.substr(0, 4))) - 1900;
  tm.tm_mon = std::stoi(std::string(d.substr(5, 2))) - 1;
  tm.tm_mday = std::stoi(std::string(d.substr(8, 2)));
  int mon = tm.tm_mon, day = tm.tm_mday;
  std::time_t t = timegm(&tm);
  // timegm normalises 2025-02-30 into March; such a text is not a date.
  if (tm.tm_mon != mon || tm.tm_mday != day) return false;
  *unixMs = (static_cast<int64_t>(t) - kZoneOffsetSec) * 1000;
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
