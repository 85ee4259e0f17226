#include "server/staff_api.h"

#include <cstdlib>

#include "server/body.h"
#include "server/crypto.h"
#include "server/initdata.h"
#include "server/journal.h"
#include "server/money.h"
#include "server/password.h"
#include "server/session.h"
#include "server/store.h"
#include "server/text.h"
#include "server/tz.h"
#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

constexpr int64_t kLinkLifeSec = 259200;  // 3 days

// The account named by the path, or a 404 reply and null. Requires: storeMu held.
User* pathUser(Call& call) {
  User* u = findUser(call.param("id"));
  if (!u) jsonError(call.res, 404, "Сотрудник не найден");
  return u;
}

void dropSessionsOf(const std::string& id) {
  std::erase_if(staff.Sessions, [&](const auto& s) { return s.second == id; });
}

}  // namespace

std::string botStartLink(const std::string& bot, const std::string& code) {
  const char* host = std::getenv("KR_TG_LINK");
  std::string base = host && *host ? host : "https://t.me";
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + bot + "?start=" + code;
}

void handleUsers(Call& call) {
  ojson list = ojson::array();
  int64_t now = nowMs();
  for (const User& u : staff.Users) {
    ojson v = publicView(u);
    auto seen = lastSeen.find(u.ID);
    if (seen != lastSeen.end()) {
      v["seenIP"] = seen->second.IP;
      v["seenAgo"] = (now - seen->second.At) / 1000;
    }
    list.push_back(v);
  }
  writeJSON(call.res, list);
}

void handleAddUser(Call& call) {
  json body = bodyObject(call.req);
  std::string role = fieldText(body, "role") == kRoleAdmin ? kRoleAdmin : kRoleAgent;
  std::string err;
  auto u = newUser(fieldText(body, "name"), fieldText(body, "password"), role, &err);
  if (!u) return jsonError(call.res, 400, err);
  staff.Users.push_back(*u);
  saveUsers();
  writeJSON(call.res, publicView(*u));
}

void handleResetPassword(Call& call) {
  User* u = pathUser(call);
  if (!u) return;
  std::string pass = fieldText(bodyObject(call.req), "password");
  if (charCount(pass) < 4) {
    return jsonError(call.res, 400, "Пароль должен быть не короче 4 символов");
  }
  setPass(u, pass);
  dropSessionsOf(u->ID);
  saveUsers();
  call.res.status = 204;
}

void handleTgLink(Call& call) {
  User* u = pathUser(call);
  if (!u) return;
  std::string bot = botUsername();
  if (bot.empty()) return jsonError(call.res, 400, "Telegram-бот не подключён к серверу");
  int64_t now = nowMs() / 1000;
  std::erase_if(staff.Links,
                [&](const auto& l) { return l.second.Exp < now || l.second.UserID == u->ID; });
  std::string code = randHex(10);
  staff.Links[code] = tgLink{u->ID, now + kLinkLifeSec};
  saveUsers();
  writeJSON(call.res, json{{"link", botStartLink(bot, code)}});
}

void handleTgTest(Call& call) {
  User* u = pathUser(call);
  if (!u) return;
  if (botUsername().empty()) {
    return jsonError(call.res, 400, "Telegram-бот не подключён — проверьте токен в «Настройках»");
  }
  if (u->TgID == 0) {
    return jsonError(call.res, 400,
                     u->Name +
                         " ещё не привязал Telegram — нажмите «Привязать Telegram» и отправьте ему "
                         "ссылку");
  }
  std::string name = u->Name;
  int64_t chat = u->TgID;
  // Telegram may take long to answer; other API calls go on meanwhile.
  call.storeLock->unlock();
  TgResult r = tgCall("sendMessage", {{"chat_id", chat},
                                      {"parse_mode", "HTML"},
                                      {"text",
                                       "🔔 <b>Проверка связи</b>\nЕсли вы видите это сообщение — "
                                       "уведомления CRM Kalmorin приходят ✅"}});
  call.storeLock->lock();
  if (r.ok) return writeJSON(call.res, json{{"ok", true}});
  if (r.error.find("blocked") != std::string::npos) {
    return jsonError(call.res, 400,
                     name +
                         " остановил(а) или заблокировал(а) бота. Пусть откроет бота в Telegram и "
                         "нажмёт «Старт» (или «Разблокировать»).");
  }
  if (r.error.find("chat not found") != std::string::npos ||
      r.error.find("deactivated") != std::string::npos) {
    return jsonError(
        call.res, 400,
        "Telegram-аккаунт " + name + " не найден. Отвяжите и привяжите Telegram заново.");
  }
  jsonError(call.res, 400, "Telegram ответил: " + r.error);
}

void handleTgUnlink(Call& call) {
  if (User* u = findUser(call.param("id"))) {
    resetStaffMenuLater(u->TgID);
    u->TgID = 0;
    u->TgName.clear();
    saveUsers();
  }
  call.res.status = 204;
}

void handleTgLogin(Call& call) {
  json body = bodyObject(call.req, 16384);
  int64_t tgId = 0;
  if (!checkInitData(fieldText(body, "initData"), &tgId)) {
    return jsonError(call.res, 401, "Не удалось проверить вход через Telegram");
  }
  std::lock_guard<std::mutex> lock(storeMu);
  for (const User& u : staff.Users) {
    if (u.TgID == tgId) return writeJSON(call.res, startSession(u));
  }
  jsonError(call.res, 403, "notlinked");
}

void handleSalary(Call& call) {
  User* u = pathUser(call);
  if (!u) return;
  json body = bodyObject(call.req, 4096);
  double salary = fieldNumber(body, "salary").value_or(0);
  if (salary < 0 || salary > 1e10) return jsonError(call.res, 400, "Неверная сумма оклада");
  std::string cur = fieldText(body, "cur");
  if (cur != "$" && cur != "€" && cur != "₽" && cur != "сум") cur = "$";
  u->Salary = salary;
  u->SalCur = cur;
  saveUsers();
  addLog({0, call.user->Name, "price", "user", "", u->Name, "💰 Оклад: " + money2(cur, salary)});
  writeJSON(call.res, publicView(*u));
}

void handleUserAvatar(Call& call) {
  User* u = pathUser(call);
  if (!u) return;
  std::string avatar = trimSpace(fieldText(bodyObject(call.req, 4096), "avatar"));
  if (!validAvatar(avatar)) return jsonError(call.res, 400, "Неверная аватарка");
  u->Avatar = avatar;
  saveUsers();
  writeJSON(call.res, publicView(*u));
}

void handleDeleteUser(Call& call) {
  std::string id = call.param("id");
  if (id == call.user->ID) return jsonError(call.res, 400, "Нельзя удалить самого себя");
  if (const User* u = findUser(id)) resetStaffMenuLater(u->TgID);
  std::erase_if(staff.Users, [&](const User& u) { return u.ID == id; });
  dropSessionsOf(id);
  saveUsers();
  call.res.status = 204;
}

}  // namespace kr
