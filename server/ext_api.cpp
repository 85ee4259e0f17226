#include "server/ext_api.h"

#include <cstdlib>

#include "core/config.h"
#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/journal.h"
#include "core/json_parse.h"
#include "core/patterns.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/text.h"
#include "leads/site.h"
#include "server/auth.h"
#include "server/body.h"
#include "server/caller.h"
#include "server/leads_api.h"
#include "server/store_reply.h"
#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/notify.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

// A loopback connection that carries the tunnel's or a front proxy's client address was only
// passed on by them: the request started on another computer.
bool forwarded(const Request& req) {
  for (const char* h : {"Cf-Connecting-Ip", "X-Forwarded-For", "X-Real-IP"}) {
    if (req.hasHeader(h)) return true;
  }
  return false;
}

// Runs the handler only for a caller that passes extOK.
bool refuseStranger(Call& call) {
  if (extOK(call.req)) return false;
  jsonError(call.res, 403, "Нет доступа");
  return true;
}

void handleSSO(Call& call) {
  if (refuseStranger(call)) return;
  MutexLock lock(store().mu);
  for (const User& u : store().staff.users) {
    if (u.role != kRoleAdmin) continue;
    StaffChange change;
    ojson session = openSession(u);
    if (!saveStaff(change, call.res)) return;
    addLog({0, "Поддержка Kalmorin", "login", "user", "", u.name,
            "Вход главного администратора Kalmorin"});
    return writeJSON(call.res, json{{"token", session["token"]}, {"user", u.name}});
  }
  jsonError(call.res, 404, "В CRM нет руководителя");
}

void handleStats(Call& call) {
  if (refuseStranger(call)) return;
  std::string bot = botUsername();
  MutexLock lock(store().mu);
  loadLog();
  size_t bought = 0;
  const ClientList& clients = store().clients();
  for (size_t i = 0; i < clients.size(); i++) {
    if (clients.text(i, "status") == "bought") bought++;
  }
  json names = json::array();
  for (const User& u : store().staff.users) names.push_back(u.name);
  ojson reply;
  reply["clients"] = clients.size();
  reply["bought"] = bought;
  reply["staff"] = names;
  reply["lastActivity"] = store().journal.empty() ? 0 : store().journal.back().t;
  reply["bot"] = bot;
  reply["version"] = kVersion;
  writeJSON(call.res, reply);
}

void handleExtNotify(Call& call) {
  if (refuseStranger(call)) return;
  std::string text = fieldText(bodyObject(call.req, 16384), "text");
  if (trimSpace(text).empty()) return jsonError(call.res, 400, "Пустой текст");
  {
    MutexLock lock(store().mu);
    notifyStaff(text, "", kRoleAdmin);
  }
  writeJSON(call.res, json{{"ok", true}, {"bot", !botUsername().empty()}});
}

}  // namespace

std::string extKey() {
  return settings().extKey;
}

bool extOK(const Request& req) {
  std::string key = extKey();
  if (!isLoopback(req) || forwarded(req) || key.size() < 16) return false;
  return equalConstantTime(req.header("X-KR-Key"), key);
}

void registerExt(Router& r) {
  addRoute(r, {"POST", "/api/ext/sso", Access::open, handleSSO});
  addRoute(r, {"GET", "/api/ext/stats", Access::open, handleStats});
  addRoute(r, {"POST", "/api/ext/notify", Access::open, handleExtNotify});
  addRoute(r, {"POST", "/api/ext/lead", Access::open, handleExtLead});
}

std::string cloudBotToken() {
  if (!settings().tgToken.empty()) return settings().tgToken;
  std::string text;
  if (!readFile(dataPath(kBotTokenFile), &text)) return "";
  json j = parseJSON(text);
  if (!j.is_object()) return "";
  auto t = j.find("token");
  return t != j.end() && t->is_string() ? t->get<std::string>() : "";
}

void handleCloudBotGet(Call& call) REQUIRES(store().mu) {
  BotStatus bot = botStatus();
  writeJSON(call.res, json{{"cloud", cloudMode()},
                           {"fixed", !settings().tgToken.empty()},
                           {"hasToken", !cloudBotToken().empty()},
                           {"bot", bot.username},
                           {"botErr", bot.lastError},
                           {"app", appURL()}});
}

void handleCloudBotPut(Call& call) REQUIRES(store().mu) {
  if (!cloudMode() || !settings().tgToken.empty()) {
    return jsonError(call.res, 400, "Бот настраивается на сервере");
  }
  std::string token = trimSpace(fieldText(bodyObject(call.req, 4096), "token"));
  if (!token.empty() && !isBotToken(token)) {
    return jsonError(
        call.res, 400,
        std::string("Это не похоже на токен бота. Он выглядит так: ") + kBotTokenSample);
  }
  // Owner-only: the file holds the bot's secret.
  if (!writeAtomic(dataPath(kBotTokenFile), dumpJSON(json{{"token", token}}), 0600).isOk()) {
    return jsonError(call.res, 500, "Не удалось сохранить");
  }
  addLog({0, call.user->name, "update", "user", "", "Telegram-бот",
          token.empty() ? "Бот отключён" : "Бот подключён"});
  // Neither waits for the running bot, so both are safe under the store lock.
  stopBot();
  if (!token.empty()) startBot(token);
  writeJSON(call.res, json{{"ok", true}});
}

void handleBizGet(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, json{{"biz", store().staff.biz.empty() ? "tour" : store().staff.biz},
                           {"ask", store().staff.biz.empty() && !settings().tenant.empty()}});
}

void handleBizPut(Call& call) REQUIRES(store().mu) {
  std::string biz = fieldText(bodyObject(call.req, 1024), "biz");
  if (biz != "tour" && biz != "visa") {
    return jsonError(call.res, 400, "Выберите: турагентство или визовый центр");
  }
  StaffChange change;
  store().staff.biz = biz;
  if (!saveStaff(change, call.res)) return;
  addLog({0, call.user->name, "update", "user", "", "Вид бизнеса",
          biz == "tour" ? "Турагентство" : "Визовый центр"});
  writeJSON(call.res, json{{"biz", biz}});
}

void handleFeedbackGet(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, json{{"on", !settings().saasFeedback.empty()}});
}

void handleFeedbackPost(Call& call) {
  std::string name;
  {
    MutexLock lock(store().mu);
    User* u = sessionUser(call.req.header("X-Token"));
    if (!u) return jsonError(call.res, 401, "login");
    name = u->name;
  }
  const std::string& service = settings().saasFeedback;
  if (service.empty()) return jsonError(call.res, 404, "Недоступно");
  json body = bodyObject(call.req, 16384);
  const json* rating = field(body, "rating");
  json out;
  out["user"] = name;
  out["kind"] = fieldText(body, "kind");
  out["text"] = fieldText(body, "text");
  out["rating"] = rating && rating->is_number_integer() ? rating->get<int64_t>() : 0;
  HttpRequest req;
  req.method = "POST";
  req.url = service;
  req.headers = {{"Content-Type", "application/json"},
                 {"X-KR-Key", extKey()},
                 {"X-Tenant", settings().tenant}};
  req.body = dumpJSON(out);
  req.timeoutSec = 15;
  HttpReply reply = httpDo(req);
  if (!reply.error.empty())
    return jsonError(call.res, 502, "Не удалось отправить. Попробуйте позже");
  call.res.status = reply.status;
  call.res.setContent(reply.body.substr(0, 4096), "application/json; charset=utf-8");
}

}  // namespace kr
