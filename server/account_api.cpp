#include "server/account_api.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <boost/asio/ip/host_name.hpp>

#include "core/config.h"
#include "core/failure_log.h"
#include "core/journal.h"
#include "core/password.h"
#include "core/session.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tz.h"
#include "server/body.h"
#include "server/caller.h"
#include "server/store_reply.h"
#include "telegram/bot_state.h"

namespace kr {
namespace {

// Per caller's address, as pages expect; and per account, because the address is whatever a
// forwarding header says when the proxy in front passes it on unchecked.
FailureLog addressFails(300 * 1000, 8, 10000);
FailureLog accountFails(900 * 1000, 30, 10000);

std::string hostName() {
  boost::system::error_code ec;
  std::string name = boost::asio::ip::host_name(ec);
  return ec ? "" : name;
}

}  // namespace

void handleStatus(Call& call) {
  bool needAdmin;
  {
    MutexLock lock(store().mu);
    needAdmin = store().staff.users.empty();
  }
  ojson reply;
  reply["app"] = "laventa";
  reply["version"] = kVersion;
  reply["needAdmin"] = needAdmin;
  reply["hostname"] = hostName();
  reply["cloud"] = cloudMode();
  reply["bot"] = botUsername();
  writeJSON(call.res, reply);
}

void handleUsersPublic(Call& call) {
  std::vector<std::string> names;
  {
    MutexLock lock(store().mu);
    for (const User& u : store().staff.users) names.push_back(u.name);
  }
  std::sort(names.begin(), names.end());
  writeJSON(call.res, json(names));
}

void handleSetupAdmin(Call& call) {
  json body = bodyObject(call.req);
  MutexLock lock(store().mu);
  if (!store().staff.users.empty()) return jsonError(call.res, 403, "Руководитель уже создан");
  if (cloudMode()) {
    return jsonError(call.res, 403,
                     "Руководитель создаётся командой на сервере: kalmorin-crm admin ИМЯ ПАРОЛЬ");
  }
  // Only the app window itself: a page open in a browser on this computer reaches the CRM
  // server's port from loopback too.
  if (!call.req.localWindow || !isLocal(call.req)) {
    return jsonError(call.res, 403, "Создать руководителя можно только на главном компьютере");
  }
  User u;
  Status st = newUser(fieldText(body, "name"), fieldText(body, "password"), kRoleAdmin, &u);
  if (!st.isOk()) return jsonError(call.res, 400, st.message);
  StaffChange change;
  store().staff.users.push_back(u);
  ojson reply = openSession(store().staff.users.back());
  if (!saveStaff(change, call.res)) return;
  writeJSON(call.res, reply);
}

void handleLogin(Call& call) {
  json body = bodyObject(call.req);
  std::string ip = clientIP(call.req);
  std::string password = fieldText(body, "password");
  int64_t now = nowMs();
  if (!addressFails.tryAttempt(ip, now)) {
    return jsonError(call.res, 429, "Слишком много попыток. Подождите 5 минут");
  }
  // The hash below takes tens of milliseconds and runs without the store lock, on a copy.
  std::optional<User> found;
  {
    MutexLock lock(store().mu);
    if (User* u = findUserByName(fieldText(body, "name"))) found = *u;
  }
  if (found && !accountFails.tryAttempt(found->id, now)) {
    addressFails.forgive(ip, now);
    return jsonError(call.res, 429, "Слишком много попыток. Подождите 15 минут");
  }
  bool ok = found ? checkPass(*found, password) : checkNoPass(password);
  if (!ok) return jsonError(call.res, 401, "Неверное имя или пароль");
  addressFails.forgive(ip, now);
  accountFails.forgive(found->id, now);
  MutexLock lock(store().mu);
  User* u = findUser(found->id);
  // Deleted, or given another password, while the hash ran: the check no longer holds.
  if (!u || u->salt != found->salt || u->hash != found->hash) {
    return jsonError(call.res, 401, "Неверное имя или пароль");
  }
  StaffChange change;
  ojson reply = openSession(*u);
  if (!saveStaff(change, call.res)) return;
  addLog({0, u->name, "login", "user", "", "", "Вход в программу (" + ip + ")"});
  writeJSON(call.res, reply);
}

void handleLogout(Call& call) {
  MutexLock lock(store().mu);
  StaffChange change;
  endSession(call.req.header("X-Token"));
  if (!saveStaff(change, call.res)) return;
  call.res.status = 204;
}

void handleMe(Call& call) REQUIRES(store().mu) {
  writeJSON(call.res, publicView(*call.user));
}

void handleMyAvatar(Call& call) REQUIRES(store().mu) {
  json body = bodyObject(call.req, 4096);
  std::string avatar = trimSpace(fieldText(body, "avatar"));
  if (!validAvatar(avatar)) return jsonError(call.res, 400, "Неверная аватарка");
  StaffChange change;
  call.user->avatar = avatar;
  if (!saveStaff(change, call.res)) return;
  writeJSON(call.res, publicView(*call.user));
}

void handleMyPassword(Call& call) REQUIRES(store().mu) {
  json body = bodyObject(call.req);
  std::string old = fieldText(body, "old");
  std::string fresh = fieldText(body, "new");
  const User before = *call.user;
  // Two hashes of 60,001 rounds: other calls go on meanwhile.
  bool ok, longEnough;
  PassHash next;
  {
    StoreUnlocked unlocked(call);
    ok = checkPass(before, old);
    longEnough = charCount(fresh) >= 4;
    if (ok && longEnough) next = makePass(fresh);
  }
  if (!ok) return jsonError(call.res, 400, "Старый пароль неверный");
  if (!longEnough) return jsonError(call.res, 400, "Пароль должен быть не короче 4 символов");
  User* u = findUser(before.id);
  if (!u) return jsonError(call.res, 401, "login");
  // A head set another password meanwhile: the old one given here is no longer the current one.
  if (u->salt != before.salt || u->hash != before.hash) {
    return jsonError(call.res, 400, "Старый пароль неверный");
  }
  StaffChange change;
  u->salt = next.salt;
  u->hash = next.hash;
  if (!saveStaff(change, call.res)) return;
  call.res.status = 204;
}

}  // namespace kr
