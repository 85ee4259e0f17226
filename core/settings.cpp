/*
 * Turns environment variables into a Settings value and holds the one in force for the process.
 * readSettings asks for every variable through a lookup function, where an empty answer means
 * unset, so it can run on any source of values and any clock; settingsFromEnvironment gives it the
 * real ones. Reading installs nothing: settings() returns the defaults until installSettings is
 * called.
 */
#include "core/settings.h"

#include <charconv>
#include <cstdlib>

#include "core/text.h"
#include "core/tz.h"

namespace kr {
namespace {

// A function-local static is built on first use, so it is ready even for code that runs during
// static initialization.
Settings& current() {
  static Settings s;
  return s;
}

// The value, or `fallback` when the variable is unset or empty.
std::string valueOr(const EnvLookup& lookup, const char* name, const std::string& fallback) {
  std::string v = lookup(name);
  return v.empty() ? fallback : v;
}

// An outside service's base address: one trailing "/" goes so paths can be appended.
std::string baseAddress(const EnvLookup& lookup, const char* name, const std::string& fallback) {
  std::string base = valueOr(lookup, name, fallback);
  if (base.ends_with('/')) base.pop_back();
  return base;
}

// Accepts a whole number from 1 to 36500 with nothing after it: "30" gives 30, while "30d", "0"
// and an empty text give the fallback. The end check is what catches "30d", since from_chars stops
// at the "d" without an error.
int sessionDays(const std::string& text, int fallback) {
  std::string days = trimSpace(text);
  int n = 0;
  auto [end, ec] = std::from_chars(days.data(), days.data() + days.size(), n);
  if (ec == std::errc() && end == days.data() + days.size() && n >= 1 && n <= 36500) return n;
  return fallback;
}

// How far the given local time lies from nowMs, in milliseconds, negative when it is earlier. The
// text has 19 characters, as in "2030-01-02 01:02:03": that is midnight of the date plus 3723000
// ms, minus nowMs. Another length or a date that does not parse gives 0, no shift.
int64_t botClockShift(std::string_view s, int64_t nowMs) {
  int64_t midnight = 0;
  if (s.size() != 19 || !zoneMidnight(s.substr(0, 10), &midnight)) return 0;
  int h = std::atoi(std::string(s.substr(11, 2)).c_str());
  int m = std::atoi(std::string(s.substr(14, 2)).c_str());
  int sec = std::atoi(std::string(s.substr(17, 2)).c_str());
  return midnight + ((h * 60 + m) * 60 + sec) * int64_t{1000} - nowMs;
}

// The first one set wins: APPDATA (on Windows), XDG_CONFIG_HOME, then .config under HOME, and the
// fallback when none is.
std::string configHome(const EnvLookup& lookup, const std::string& fallback) {
#ifdef _WIN32
  // The per-user application data folder.
  std::string appData = lookup("APPDATA");
  if (!appData.empty()) return appData;
#endif
  std::string xdg = lookup("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = lookup("HOME");
  return home.empty() ? fallback : home + "/.config";
}

}  // namespace

Settings readSettings(const EnvLookup& lookup, int64_t nowMs) {
  // Starts with the defaults, which the calls below pass back as fallbacks.
  Settings s;
  if (std::string port = lookup("KR_PORT"); !port.empty()) s.localAddress = "127.0.0.1:" + port;
  s.configHome = configHome(lookup, s.configHome);
  s.webDir = lookup("KR_WEB_DIR");

  s.dataDir = lookup("KR_DATA");
  s.listen = valueOr(lookup, "KR_LISTEN", s.listen);
  s.publicURL = trimSpace(lookup("KR_URL"));
  if (s.publicURL.ends_with('/')) s.publicURL.pop_back();
  s.adminPass = lookup("KR_ADMIN_PASS");
  // Any other value, differing case included, leaves the default.
  if (std::string biz = lookup("KR_BIZ"); biz == "tour" || biz == "visa") s.biz = biz;
  s.tenant = lookup("KR_TENANT");

  s.trustHeader = trimSpace(lookup("KR_TRUST_HEADER"));
  s.sessionDays = sessionDays(lookup("KR_SESSION_DAYS"), s.sessionDays);

  // KR_LEAD_KEY counts only when KR_EXT_KEY is unset or empty.
  s.extKey = valueOr(lookup, "KR_EXT_KEY", lookup("KR_LEAD_KEY"));
  s.tgToken = lookup("KR_TG_TOKEN");
  s.tgApi = baseAddress(lookup, "KR_TG_API", s.tgApi);
  s.tgLink = valueOr(lookup, "KR_TG_LINK", s.tgLink);
  while (s.tgLink.ends_with('/')) s.tgLink.pop_back();
  s.botClockShiftMs = botClockShift(lookup("KR_BOT_CLOCK"), nowMs);

  s.graphApi = baseAddress(lookup, "KR_GRAPH_API", s.graphApi);
  if (std::string d = trimSpace(lookup("KR_SITE_DOMAIN")); !d.empty()) s.siteDomain = d;

  s.saasBase = baseAddress(lookup, "KR_SAAS_BASE", s.saasBase);
  s.saasHost = lookup("KR_SAAS_HOST");
  s.saasFeedback = lookup("KR_SAAS_FEEDBACK");

  s.timeTraceURL = valueOr(lookup, "KR_TIME_TRACE_URL", s.timeTraceURL);
  s.timeDateURL = valueOr(lookup, "KR_TIME_DATE_URL", s.timeDateURL);

  s.cloudflared = lookup("KR_CLOUDFLARED");
  s.cloudflaredBase = baseAddress(lookup, "KR_CLOUDFLARED_BASE", s.cloudflaredBase);
  // Hex digits may be given in either case; they are kept in lower case.
  s.cloudflaredSha256 = toLower(trimSpace(lookup("KR_CLOUDFLARED_SHA256")));
  return s;
}

Settings settingsFromEnvironment() {
  return readSettings(
      [](const char* name) {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
      },
      nowMs());
}

const Settings& settings() {
  return current();
}

void installSettings(Settings s) {
  // Assigned in place: references from settings() stay valid and see the new values, but pointers
  // into the old strings do not survive.
  current() = std::move(s);
}

}  // namespace kr
