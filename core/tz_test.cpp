/*
 * Checks the fixed-zone dates under a different computer zone, the calendar arithmetic against the
 * C library, and the local names in a known zone. TZ belongs to the whole process, so the tests
 * that set it remove it again and call tzset each time to make the change take effect.
 */
#include "core/tz.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(zoneDate, FixedUtcPlusFiveWhateverTheComputerZone) {
  // A zone far from UTC+5, so any use of local time would show up as a wrong date.
  setenv("TZ", "America/New_York", 1);
  tzset();
  // 2025-03-01 18:59:59 UTC is 23:59:59 in the zone; one second later the next day begins.
  EXPECT_EQ(zoneDate(1740855599000), "2025-03-01");
  EXPECT_EQ(zoneClock(1740855599000), "23:59");
  EXPECT_EQ(zoneDate(1740855600000), "2025-03-02");
  // One second before the epoch in UTC is already 04:59:59 on 1 January in the zone.
  EXPECT_EQ(zoneDate(-1000), "1970-01-01");
  int64_t ms = 0;
  ASSERT_TRUE(zoneMidnight("2025-03-02", &ms));
  EXPECT_EQ(ms, 1740855600000);
  EXPECT_FALSE(zoneMidnight("2025-02-30", &ms));
  EXPECT_FALSE(zoneMidnight("2025-3-02", &ms));
  unsetenv("TZ");
  tzset();
}

TEST(civilFromUnix, MatchesTheCLibraryAndInvertsDaysFromCivil) {
  // Both sides of 1970, leap days, century years and the far future.
  std::vector<int64_t> times = {0,          -1,         86399,       951782400,   951868799,
                                4107542399, 1709164800, -2208988800, 253402300799};
  // The step is not a whole number of days, so the time of day varies along with the date.
  for (int64_t t = -5000000000; t < 5000000000; t += 123456789) times.push_back(t);
  for (int64_t t : times) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
    CivilTime c = civilFromUnix(t);
    EXPECT_EQ(c.year, tm.tm_year + 1900) << t;
    EXPECT_EQ(c.month, tm.tm_mon + 1) << t;
    EXPECT_EQ(c.day, tm.tm_mday) << t;
    // Compared as one number, the second of the day, which covers all three fields.
    EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second,
              tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec)
        << t;
    EXPECT_EQ(c.weekday, tm.tm_wday) << t;
    // Rebuilding the time from its fields must give t back, so the two conversions are checked as
    // inverses.
    EXPECT_EQ(
        daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second,
        t);
  }
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is one.
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  int64_t ms = 0;
  EXPECT_FALSE(zoneMidnight("2025-02-29", &ms));
  EXPECT_TRUE(zoneMidnight("2024-02-29", &ms));
}

TEST(localDate, UsesTheComputerZone) {
  // Sets a known zone, as the expected texts depend on it.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(localDate(1740855599000), "2025-03-01");
  EXPECT_EQ(localStamp(1740855599000), "20250301-185959");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace kr
