/*
 * Manages staff accounts and signs people in through Telegram. A handler that changes the staff
 * data creates a StaffChange before its first edit, edits the store in place and then calls
 * saveStaff; when that returns false it stops, so no success reply, log entry or menu reset
 * follows an unsaved change. Most handlers run with the store lock already held. Password hashing
 * and the Telegram test message let go of it through StoreUnlocked, so pointers into the store
 * must not be used across those scopes. The Telegram sign-in has no account yet and takes the lock
 * itself.
 */
#include "server/staff_api.h"

#include <cstdlib>

#include "core/crypto.h"
#include "core/journal.h"
#include "core/money.h"
#include "core/password.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tz.h"
#include "server/body.h"
#include "server/store_reply.h"
#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/initdata.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

constexpr int64_t kLinkLifeSec = 259200;  // 3 days

// The account named by the path, or a 404 reply and null.
User* pathUser(Call& call) REQUIRES(store().mu) {
  User* u = findUser(call.param("id"));
  if (!u) jsonError(call.res, 404, "Сотрудник не найден");
  return u;
}

}  // namespace

std::string botStartLink(const std::string& bot, const std::string& code) {
  return settings().tgLink + "/" + bot + "?start=" + code;
}

void handleUsers(Call& call) REQUIRES(store().mu) {
  ojson list = ojson::array();
  // One clock reading for the whole list, so the ages in it can be compared.
  int64_t now = nowMs();
  for (const User& u : store().staff.users) {
    ojson v = publicView(u);
    // An account without an entry gets neither seenIP nor seenAgo. The age is in whole seconds: a
    // call made 90,500 ms ago gives 90.
    auto seen = store().lastSeen.find(u.id);
    if (seen != store().lastSeen.end()) {
      v["seenIP"] = seen->second.ip;
      v["seenAgo"] = (now - seen->second.at) / 1000;
    }
    list.push_back(v);
  }
  writeJSON(call.res, list);
}

void handleAddUser(Call& call) REQUIRES(store().mu) {
  json body = bodyObject(call.req);
  // Any role text other than kRoleAdmin, a missing one included, makes an agent; it is not an
  // error.
  std::string role = fieldText(body, "role") == kRoleAdmin ? kRoleAdmin : kRoleAgent;
  std::string name = fieldText(body, "name"), password = fieldText(body, "password");
  User u;
  // A first check with an empty hash, so that bad input is refused before the slow hashing and
  // without letting go of the lock.
  if (Status st = newUser(name, password, role, PassHash{}, &u); !st.isOk()) {
    return jsonError(call.res, 400, st.message);
  }
  // 60,001 hashes: other calls go on meanwhile; the name is checked again after.
  PassHash pass;
  {
    // The inner braces matter: the lock must be back before newUser and the user list are touched
    // below.
    StoreUnlocked unlocked(call);
    pass = makePass(password);
  }
  if (Status st = newUser(name, password, role, std::move(pass), &u); !st.isOk()) {
    return jsonError(call.res, 400, st.message);
  }
  StaffChange change;
  // The list gets a copy, so u stays valid for the reply.
  store().staff.users.push_back(u);
  if (!saveStaff(change, call.res)) return;
  writeJSON(call.res, publicView(u));
}

void handleResetPassword(Call& call) REQUIRES(store().mu) {
  User* u = pathUser(call);
  if (!u) return;
  std::string pass = fieldText(bodyObject(call.req), "password");
  if (charCount(pass) < 4) {
    return jsonError(call.res, 400, "Пароль должен быть не короче 4 символов");
  }
  // Copied because u may dangle once the lock is released.
  std::string id = u->id;
  // 60,001 hashes: other calls go on meanwhile.
  PassHash next;
  {
    StoreUnlocked unlocked(call);
    next = makePass(pass);
  }
  // Another call may have removed the account or moved the list's elements meanwhile, so the
  // pointer is fetched anew; if the account is gone, pathUser has already answered 404.
  if (!(u = pathUser(call))) return;
  StaffChange change;
  u->salt = next.salt;
  u->hash = next.hash;
  // Done under the same StaffChange as the new hash, so one save covers the password and the ended
  // sessions.
  endSessionsOf(id);
  if (!saveStaff(change, call.res)) return;
  call.res.status = 204;
}

void handleTgLink(Call& call) REQUIRES(store().mu) {
  User* u = pathUser(call);
  if (!u) return;
  std::string bot = botUsername();
  if (bot.empty()) return jsonError(call.res, 400, "Telegram-бот не подключён к серверу");
  // In seconds, the unit in which exp is stored and compared here.
  int64_t now = nowMs() / 1000;
  StaffChange change;
  // Removes expired codes of all accounts and the earlier codes of this one, so an account has at
  // most one link and a new link replaces the last.
  std::erase_if(store().staff.links,
                [&](const auto& l) { return l.second.exp < now || l.second.userId == u->id; });
  std::string code = randHex(10);
  store().staff.links[code] = TgLink{u->id, now + kLinkLifeSec};
  if (!saveStaff(change, call.res)) return;
  writeJSON(call.res, json{{"link", botStartLink(bot, code)}});
}

void handleTgTest(Call& call) REQUIRES(store().mu) {
  User* u = pathUser(call);
  if (!u) return;
  if (botUsername().empty()) {
    return jsonError(call.res, 400, "Telegram-бот не подключён — проверьте токен в «Настройках»");
  }
  if (u->tgId == 0) {
    return jsonError(call.res, 400,
                     u->name +
                         " ещё не привязал Telegram — нажмите «Привязать Telegram» и отправьте ему "
                         "ссылку");
  }
  // The name and chat id are copied because u must not be used after the unlock: the account may
  // be removed while Telegram answers.
  std::string name = u->name;
  int64_t chat = u->tgId;
  // Telegram may take long to answer; other API calls go on meanwhile.
  TgResult r;
  {
    StoreUnlocked unlocked(call);
    r = tgCall("sendMessage", {{"chat_id", chat},
                               {"parse_mode", "HTML"},
                               {"text",
                                "🔔 <b>Проверка связи</b>\nЕсли вы видите это сообщение — "
                                "уведомления CRM Kalmorin приходят ✅"}});
  }
  if (r.ok) return writeJSON(call.res, json{{"ok", true}});
  // The two refusals that staff can act on get advice of their own; any other failure passes on
  // Telegram's error text.
  if (r.refusal == TgRefusal::blocked) {
    return jsonError(call.res, 400,
                     name +
                         " остановил(а) или заблокировал(а) бота. Пусть откроет бота в Telegram и "
                         "нажмёт «Старт» (или «Разблокировать»).");
  }
  if (r.refusal == TgRefusal::chatGone) {
    return jsonError(
        call.res, 400,
        "Telegram-аккаунт " + name + " не найден. Отвяжите и привяжите Telegram заново.");
  }
  jsonError(call.res, 400, "Telegram ответил: " + r.error);
}

// An unknown account gets 204 too, unlike the 404 of pathUser: the wanted state, no link, already
// holds, and a repeated call gets the same answer.
void handleTgUnlink(Call& call) REQUIRES(store().mu) {
  if (User* u = findUser(call.param("id"))) {
    StaffChange change;
    // Kept before the field is cleared, since the menu reset after the save needs the old chat.
    int64_t chat = u->tgId;
    u->tgId = 0;
    u->tgName.clear();
    if (!saveStaff(change, call.res)) return;
    resetStaffMenuLater(chat);
  }
  call.res.status = 204;
}

void handleTgLogin(Call& call) {
  json body = bodyObject(call.req, 16384);
  int64_t tgId = 0;
  // Checked before the lock is taken, so a refused sign-in never holds up other calls.
  if (!checkInitData(fieldText(body, "initData"), &tgId)) {
    return jsonError(call.res, 401, "Не удалось проверить вход через Telegram");
  }
  MutexLock lock(store().mu);
  for (const User& u : store().staff.users) {
    if (u.tgId != tgId) continue;
    StaffChange change;
    // Built before the save but sent only after it succeeds, so the client gets no reply for a
    // session that was not saved.
    ojson reply = openSession(u);
    if (!saveStaff(change, call.res)) return;
    return writeJSON(call.res, reply);
  }
  jsonError(call.res, 403, "notlinked");
}

void handleSalary(Call& call) REQUIRES(store().mu) {
  User* u = pathUser(call);
  if (!u) return;
  json body = bodyObject(call.req, 4096);
  // A body without a usable number counts as 0, which passes the check and is stored as the
  // salary.
  double salary = fieldNumber(body, "salary").value_or(0);
  if (salary < 0 || salary > 1e10) return jsonError(call.res, 400, "Неверная сумма оклада");
  std::string cur = fieldText(body, "cur");
  // An unknown or missing currency falls back to dollars instead of being refused.
  if (cur != "$" && cur != "€" && cur != "₽" && cur != "сум") cur = "$";
  StaffChange change;
  u->salary = salary;
  u->salCur = cur;
  if (!saveStaff(change, call.res)) return;
  // Logged only after the save, under the name of the head who made the call.
  addLog({0, call.user->name, "price", "user", "", u->name, "💰 Оклад: " + money2(cur, salary)});
  writeJSON(call.res, publicView(*u));
}

void handleUserAvatar(Call& call) REQUIRES(store().mu) {
  User* u = pathUser(call);
  if (!u) return;
  std::string avatar = trimSpace(fieldText(bodyObject(call.req, 4096), "avatar"));
  if (!validAvatar(avatar)) return jsonError(call.res, 400, "Неверная аватарка");
  StaffChange change;
  u->avatar = avatar;
  if (!saveStaff(change, call.res)) return;
  writeJSON(call.res, publicView(*u));
}

void handleDeleteUser(Call& call) REQUIRES(store().mu) {
  std::string id = call.param("id");
  // Besides keeping the head's own account, this refuses the one case in which call.user itself
  // would be erased.
  if (id == call.user->id) return jsonError(call.res, 400, "Нельзя удалить самого себя");
  // gone points into the list that erase_if changes, so whether the account existed and its chat
  // id are taken out first. An id that matches nobody still ends in 204, only without the menu
  // reset.
  const User* gone = findUser(id);
  bool existed = gone != nullptr;
  int64_t chat = gone ? gone->tgId : 0;
  StaffChange change;
  std::erase_if(store().staff.users, [&](const User& u) { return u.id == id; });
  endSessionsOf(id);
  if (!saveStaff(change, call.res)) return;
  if (existed) resetStaffMenuLater(chat);
  call.res.status = 204;
}

}  // namespace kr
