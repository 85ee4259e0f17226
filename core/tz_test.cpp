#include "core/tz.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(zoneDate, FixedUtcPlusFiveWhateverTheComputerZone) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  // 2025-03-01 18:59:59 UTC is 23:59:59 in the zone; one second later the next day begins.
  EXPECT_EQ(zoneDate(1740855599000), "2025-03-01");
  EXPECT_EQ(zoneClock(1740855599000), "23:59");
  EXPECT_EQ(zoneDate(1740855600000), "2025-03-02");
  EXPECT_EQ(zoneDate(-1000), "1970-01-01");
  int64_t ms = 0;
  ASSERT_TRUE(zoneMidnight("2025-03-02", &ms));
  EXPECT_EQ(ms, 1740855600000);
  EXPECT_FALSE(zoneMidnight("2025-02-30", &ms));
  EXPECT_FALSE(zoneMidnight("2025-3-02", &ms));
  unsetenv("TZ");
  tzset();
}

TEST(localDate, UsesTheComputerZone) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(localDate(1740855599000), "2025-03-01");
  EXPECT_EQ(localStamp(1740855599000), "20250301-185959");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace kr
