// The settings the program takes from its environment (KR_* and the outside hosts' addresses),
// read once when the process starts. Each field's default and the rule that refuses a value
// stand beside it; nothing else reads the environment for these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kr {

struct Settings {
  // KR_PORT: the launcher's local address is 127.0.0.1 and this port.
  std::string localAddress = "127.0.0.1:47815";
  // XDG_CONFIG_HOME, else $HOME/.config, else /tmp/.config: the user's configuration folder.
  std::string configHome = "/tmp/.config";
  // KR_WEB_DIR: serve the pages from this folder instead of the embedded copies.
  std::string webDir;

  // KR_DATA: the cloud run's data folder; empty chooses it as the desktop does.
  std::string dataDir;
  // KR_LISTEN: the cloud server's address.
  std::string listen = "127.0.0.1:47816";
  // KR_URL: the cloud server's public address, blanks and one trailing "/" dropped.
  std::string publicURL;
  // KR_ADMIN_PASS: the password `admin NAME…` sets when it is given no password.
  std::string adminPass;
  // KR_BIZ: the kind of business of the first head made by `admin`; "tour" or "visa", else "".
  std::string biz;
  // KR_TENANT: the cloud tenant's name, sent with feedback; set means a hosted office.
  std::string tenant;

  // KR_TRUST_HEADER: the one forwarding header that names the caller of a loopback connection;
  // "none" for none; empty for the usual ones (Cf-Connecting-Ip, and on the cloud server
  // X-Forwarded-For, then X-Real-IP).
  std::string trustHeader;
  // KR_SESSION_DAYS: a session unused this many days ends; 90 when unset or not a whole
  // number from 1 to 36500.
  int sessionDays = 90;

  // KR_EXT_KEY, else KR_LEAD_KEY: the key of the external API.
  std::string extKey;
  // KR_TG_TOKEN: the cloud server's fixed bot token.
  std::string tgToken;
  // KR_TG_API: the Bot API's base address, one trailing "/" dropped.
  std::string tgApi = "https://api.telegram.org";
  // KR_TG_LINK: Telegram's deep-link host for bots, trailing "/" dropped.
  std::string tgLink = "https://t.me";
  // KR_BOT_CLOCK ("YYYY-MM-DD HH:MM:SS" in the agency's zone, tests only): the bot's clock is
  // shifted so that it read this when the process started; 0 when unset or malformed.
  int64_t botClockShiftMs = 0;

  // KR_GRAPH_API: Meta's Graph API base address, one trailing "/" dropped.
  std::string graphApi = "https://graph.facebook.com/v24.0";
  // KR_SITE_DOMAIN: the agency's site domain, blanks trimmed.
  std::string siteDomain = "example.uz";

  // KR_SAAS_BASE: the registration service, one trailing "/" dropped.
  std::string saasBase = "https://reg.kalmorin.uz";
  // KR_SAAS_HOST: the Host header sent to the registration service; empty sends none.
  std::string saasHost;
  // KR_SAAS_FEEDBACK: where feedback goes; empty turns feedback off.
  std::string saasFeedback;

  // KR_TIME_TRACE_URL: the trace page the network clock reads.
  std::string timeTraceURL = "https://www.cloudflare.com/cdn-cgi/trace";
  // KR_TIME_DATE_URL: the address whose Date header is the network clock's fallback.
  std::string timeDateURL = "https://www.google.com/";

  // KR_CLOUDFLARED: the tunnel program to run as it is; empty uses the downloaded one.
  std::string cloudflared;
  // KR_CLOUDFLARED_BASE: the tunnel release's download base, one trailing "/" dropped.
  std::string cloudflaredBase = "https://github.com/cloudflare/cloudflared/releases/download";
  // KR_CLOUDFLARED_SHA256: replaces the pinned digest of this system's asset; lower case.
  std::string cloudflaredSha256;
};

// A variable's value by name, "" when it is not set.
using EnvLookup = std::function<std::string(const char* name)>;

// The settings as `lookup` gives them; `nowMs` is the start instant KR_BOT_CLOCK is taken at.
Settings readSettings(const EnvLookup& lookup, int64_t nowMs);
// The settings of this process's environment.
Settings settingsFromEnvironment();

// The settings in force: defaults until the entry point installs the environment's.
const Settings& settings();
// Replaces the settings in force. Only before any task that reads them runs: the entry point
// once, and tests that run code in their own process.
void installSettings(Settings s);

}  // namespace kr
