// Going on line and off line on the main computer, and the settings screen's online route.
#include "desktop/online.h"

#include <mutex>

#include "core/config.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/text.h"
#include "desktop/tunnel.h"
#include "leads/meta.h"
#include "leads/site.h"
#include "server/body.h"
#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/broadcast.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

void replyOnline(Call& call) {
  Config c;
  {
    // The lock covers only the copy; the bot and tunnel states are read after it is released.
    MutexLock lock(runConfig().mu);
    c = runConfig().config;
  }
  BotStatus bot = botStatus();
  TunStatus t = tunStatus();
  ojson out;
  out["hasToken"] = !c.tgToken.empty();
  out["bot"] = bot.username;
  out["botErr"] = bot.lastError;
  out["tunnel"] = c.tunnel;
  out["tunState"] = t.state;
  out["tunURL"] = t.url;
  out["tunErr"] = t.error;
  out["tunPct"] = t.percent;
  out["hasCf"] = !c.cfToken.empty();
  out["cfDomain"] = c.cfDomain;
  out["app"] = appURL();
  writeJSON(call.res, out);
}

// A text member: false when present with another type.
bool textField(const json& body, const char* key, std::optional<std::string>* out) {
  // An absent key leaves `out` unset, meaning no change, while a string of spaces trims to "" and
  // sets it, which clears the setting.
  const json* v = field(body, key);
  if (!v) return true;
  if (!v->is_string()) return false;
  *out = trimSpace(v->get<std::string>());
  return true;
}

}  // namespace

void startOnline() {
  // The settings are read without locking here because the caller already holds the lock.
  if (!runConfig().config.tgToken.empty()) startBot(runConfig().config.tgToken);
  if (runConfig().config.tunnel) startTunnel();
  startLeads();
  startSite();
}

void stopOnline() {
  stopBot();
  stopTunnel();
  stopLeads();
  stopSite();
}

// Must run without the settings lock: the tunnel's loop takes it, so waiting for that loop while
// holding it could block for good.
void joinOnline() {
  joinBot();
  joinTunnel();
  joinLeads();
  joinSite();
  joinBcast();
}

void handleOnlineGet(Call& call) {
  replyOnline(call);
}

void handleOnlineSet(Call& call) {
  json body = parseBody(call.req, 65536);
  std::optional<std::string> tgToken, cfToken, cfDomain;
  const json* tunnel = body.is_object() ? field(body, "tunnel") : nullptr;
  // Types are checked before anything is stored, so a malformed member rejects the whole request
  // with no setting changed.
  if (!body.is_object() || !textField(body, "tgToken", &tgToken) ||
      !textField(body, "cfToken", &cfToken) || !textField(body, "cfDomain", &cfDomain) ||
      (tunnel && !tunnel->is_boolean())) {
    return jsonError(call.res, 400, "bad");
  }
  bool botRestart = false, tunRestart = false;
  std::string token;
  bool tunnelOn = false;
  {
    MutexLock lock(runConfig().mu);
    if (runConfig().config.mode != kModeServer) {
      return jsonError(call.res, 400, "Доступно только на главном компьютере");
    }
    // An empty token passes, as it is the way to remove the bot. The check precedes the first
    // assignment, so a refusal leaves the settings as they were.
    if (tgToken && !tgToken->empty() && !isBotToken(*tgToken)) {
      return jsonError(
          call.res, 400,
          std::string("Это не похоже на токен бота. Он выглядит так: ") + kBotTokenSample);
    }
    // Sending the current token again is no change and leaves the bot running.
    if (tgToken && *tgToken != runConfig().config.tgToken) {
      botRestart = true;
      runConfig().config.tgToken = *tgToken;
    }
    if (tunnel && tunnel->get<bool>() != runConfig().config.tunnel) {
      runConfig().config.tunnel = tunnel->get<bool>();
      tunRestart = true;
    }
    if (cfToken && *cfToken != runConfig().config.cfToken) {
      runConfig().config.cfToken = *cfToken;
      tunRestart = true;
    }
    if (cfDomain && *cfDomain != runConfig().config.cfDomain) {
      runConfig().config.cfDomain = *cfDomain;
      tunRestart = true;
    }
    // A failed save is only logged; the request carries on with the new values in memory.
    logIfFailed(saveConfig(), "Настройки не записаны");
    // Copied under the lock so that the restarts below can run after it is released.
    token = runConfig().config.tgToken;
    tunnelOn = runConfig().config.tunnel;
  }
  // With the token cleared the bot is stopped and not started again.
  if (botRestart) {
    stopBot();
    if (!token.empty()) startBot(token);
  }
  // One restart covers any mix of changes to the switch, the Cloudflare token and the domain.
  if (tunRestart) {
    stopTunnel();
    if (tunnelOn) startTunnel();
  }
  replyOnline(call);
}

}  // namespace kr
