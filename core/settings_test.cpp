/*
 * Checks readSettings against made-up environments: a case is a small map of variables, which
 * read() wraps in the lookup function, so the process's own environment is not consulted and one
 * case can't leak into the next. The cases cover the defaults, a refused number falling back, the
 * trimming and precedence of text values, and the bot clock. Only the bot clock's cases pass a
 * start instant; the others leave it at 0.
 */
#include "core/settings.h"

#include <map>

#include <gtest/gtest.h>

#include "core/tz.h"

namespace kr {
namespace {

using Vars = std::map<std::string, std::string>;

// A name absent from `vars` reads as "", the same as an unset variable, so a case lists only the
// variables it is about.
Settings read(const Vars& vars, int64_t now = 0) {
  return readSettings(
      [&](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
      },
      now);
}

TEST(readSettings, EmptyEnvironmentGivesTheDefaults) {
  Settings s = read({});
  EXPECT_EQ(s.localAddress, "127.0.0.1:47815");
  EXPECT_EQ(s.configHome, "/tmp/.config");
  EXPECT_EQ(s.listen, "127.0.0.1:47816");
  EXPECT_EQ(s.sessionDays, 90);
  EXPECT_EQ(s.tgApi, "https://api.telegram.org");
  EXPECT_EQ(s.tgLink, "https://t.me");
  EXPECT_EQ(s.graphApi, "https://graph.facebook.com/v24.0");
  EXPECT_EQ(s.siteDomain, "example.uz");
  EXPECT_EQ(s.saasBase, "https://reg.kalmorin.uz");
  EXPECT_EQ(s.timeTraceURL, "https://www.cloudflare.com/cdn-cgi/trace");
  EXPECT_EQ(s.timeDateURL, "https://www.google.com/");
  EXPECT_EQ(s.cloudflaredBase, "https://github.com/cloudflare/cloudflared/releases/download");
  EXPECT_EQ(s.botClockShiftMs, 0);
  EXPECT_EQ(s.extKey, "");
  EXPECT_EQ(s.biz, "");
}

// The upper bound is 100 × 365 = 36500, still accepted, while 36501 falls back. Blanks around a
// number are allowed, and "1.5" is refused as a whole, not cut to 1.
TEST(readSettings, SessionDaysOutsideOneToHundredYearsFallBackToNinety) {
  struct Case {
    const char* days;
    int want;
  } cases[] = {{"", 90},    {"30", 30},  {" 7 ", 7},       {"0", 90},    {"-5", 90},
               {"1.5", 90}, {"abc", 90}, {"36500", 36500}, {"36501", 90}};
  for (const Case& c : cases) {
    EXPECT_EQ(read({{"KR_SESSION_DAYS", c.days}}).sessionDays, c.want) << c.days;
  }
}

// Each variable and what the program takes from it.
TEST(readSettings, ValuesAreNormalisedOnce) {
  struct Case {
    Vars vars;
    // A pointer to member lets one table check different fields; it fits only fields of type
    // std::string.
    std::string Settings::*field;
    std::string want;
  } cases[] = {
      {{{"KR_PORT", "50123"}}, &Settings::localAddress, "127.0.0.1:50123"},
      {{{"XDG_CONFIG_HOME", "/srv/cfg"}, {"HOME", "/home/anna"}},
       &Settings::configHome,
       "/srv/cfg"},
      {{{"HOME", "/home/anna"}}, &Settings::configHome, "/home/anna/.config"},
      {{{"KR_TRUST_HEADER", " X-Real-IP "}}, &Settings::trustHeader, "X-Real-IP"},
      {{{"KR_URL", " https://crm.example.uz/ "}}, &Settings::publicURL, "https://crm.example.uz"},
      {{{"KR_BIZ", "visa"}}, &Settings::biz, "visa"},
      {{{"KR_BIZ", "shop"}}, &Settings::biz, ""},
      {{{"KR_LEAD_KEY", "lead"}}, &Settings::extKey, "lead"},
      {{{"KR_LEAD_KEY", "lead"}, {"KR_EXT_KEY", "ext"}}, &Settings::extKey, "ext"},
      {{{"KR_TG_API", "http://127.0.0.1:9/"}}, &Settings::tgApi, "http://127.0.0.1:9"},
      {{{"KR_TG_LINK", "http://127.0.0.1:9//"}}, &Settings::tgLink, "http://127.0.0.1:9"},
      {{{"KR_GRAPH_API", "http://g/v1/"}}, &Settings::graphApi, "http://g/v1"},
      {{{"KR_SITE_DOMAIN", "  "}}, &Settings::siteDomain, "example.uz"},
      {{{"KR_SITE_DOMAIN", " tours.uz "}}, &Settings::siteDomain, "tours.uz"},
      {{{"KR_SAAS_BASE", "http://reg/"}}, &Settings::saasBase, "http://reg"},
      {{{"KR_TIME_DATE_URL", "http://d/"}}, &Settings::timeDateURL, "http://d/"},
      {{{"KR_CLOUDFLARED_BASE", "http://rel/"}}, &Settings::cloudflaredBase, "http://rel"},
      {{{"KR_CLOUDFLARED_SHA256", " ABC "}}, &Settings::cloudflaredSha256, "abc"},
  };
  for (const Case& c : cases) {
    // The failure message names the alphabetically first variable of the case, so a two-variable
    // case such as KR_LEAD_KEY with KR_EXT_KEY is reported as KR_EXT_KEY.
    EXPECT_EQ(read(c.vars).*c.field, c.want) << c.vars.begin()->first;
  }
}

TEST(readSettings, BotClockIsAShiftFromTheStartInstant) {
  int64_t midnight = 0;
  ASSERT_TRUE(zoneMidnight("2025-03-04", &midnight));
  // The process starts one second before midnight, so the shift has to cover that second too:
  // 09:30:05 is 34205 s after midnight, which gives 34205000 + 1000 = 34206000 ms.
  const int64_t now = midnight - 1000;
  EXPECT_EQ(read({{"KR_BOT_CLOCK", "2025-03-04 09:30:05"}}, now).botClockShiftMs,
            ((9 * 60 + 30) * 60 + 5) * int64_t{1000} + 1000);
  // Missing seconds, a thirteenth month and plain words each leave the clock unshifted.
  for (const char* bad : {"2025-03-04 09:30", "2025-13-04 09:30:05", "soon"}) {
    EXPECT_EQ(read({{"KR_BOT_CLOCK", bad}}, now).botClockShiftMs, 0) << bad;
  }
}

}  // namespace
}  // namespace kr
