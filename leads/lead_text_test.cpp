/*
 * Pins the hashtag and time stamp rules with tables of inputs, each input printed when its check
 * fails. Tags are compared as whole strings, and good stamps with one fixed second written in
 * several offsets. Stamps that cannot be read are compared with the clock.
 */
#include "leads/lead_text.h"

#include <gtest/gtest.h>

#include "core/tz.h"

namespace kr {
namespace {

TEST(toTag, MakesOneUnderscoreOfEachNonWordRun) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" Лето 2025: Турция!! ", "#Лето_2025_Турция"},
      {"Dubai - Abu Dhabi", "#Dubai_Abu_Dhabi"},
      {"__snake_case__", "#snake_case"},
      {"O'zbekiston bo'ylab", "#O_zbekiston_bo_ylab"},
      {"!!! ???", ""},
      {"", ""},
      // Thirty characters, not bytes, and no ellipsis.
      {"Абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "#Абвгдеёжзийклмнопрстуфхцчшщъыь"},
  };
  for (const Case& c : cases) EXPECT_EQ(toTag(c.in), c.out) << c.in;
}

TEST(parseMetaTime, ReadsMetaAndRfc3339FormsElseNow) {
  // 10:15 at +0500 and 23:15 of the day before at -0600 are both this second.
  const int64_t t = 1740806100;  // 2025-03-01 05:15:00 UTC
  struct Case {
    const char* in;
    int64_t want;
  } cases[] = {
      {"2025-03-01T10:15:00+0500", t},  {"2025-03-01T05:15:00+0000", t},
      {"2025-02-28T23:15:00-0600", t},  {"2025-03-01T05:15:00Z", t},
      {"2025-03-01T10:15:00+05:00", t}, {"2025-03-01T05:15:00.250Z", t},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMetaTime(c.in), c.want) << c.in;
  for (const char* bad : {"", "2025-03-01", "2025-03-01 10:15:00+0500", "2025-02-30T10:15:00Z",
                          "2025-03-01T10:15:00+0500 ", "2025-03-01T10:15:00", "1740806100"}) {
    // The clock is read before the call, so the result cannot be earlier; five seconds are allowed
    // for a slow run.
    int64_t now = nowMs() / 1000;
    int64_t got = parseMetaTime(bad);
    EXPECT_GE(got, now) << bad;
    EXPECT_LE(got, now + 5) << bad;
  }
}

}  // namespace
}  // namespace kr
