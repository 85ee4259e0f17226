#include "server/account_api.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "server/body.h"
#include "server/caller.h"
#include "server/config.h"
#include "server/journal.h"
#include "server/password.h"
#include "server/session.h"
#include "server/store.h"
#include "server/text.h"
#include "server/tz.h"
#include "telegram/bot_state.h"

namespace kr {
namespace {

constexpr int64_t kFailWindowMs = 300 * 1000;
constexpr size_t kMaxFails = 8;

// Guarded by storeMu: caller address -> times of failed sign-ins.
std::map<std::string, std::vector<int64_t>> loginFails;

std::string hostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace

void handleStatus(Call& call) {
  bool needAdmin;
  {
    std::lock_guard<std::mutex> lock(storeMu);
    needAdmin = staff.Users.empty();
  }
  ojson reply;
  reply["app"] = "laventa";
  reply["version"] = kVersion;
  reply["needAdmin"] = needAdmin;
  reply["hostname"] = hostName();
  reply["cloud"] = cloudMode.load();
  reply["bot"] = botUsername();
  writeJSON(call.res, reply);
}

void handleUsersPublic(Call& call) {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(storeMu);
    for (const User& u : staff.Users) names.push_back(u.Name);
  }
  std::sort(names.begin(), names.end());
  writeJSON(call.res, json(names));
}

void handleSetupAdmin(Call& call) {
  json body = bodyObject(call.req);
  std::lock_guard<std::mutex> lock(storeMu);
  if (!staff.Users.empty()) return jsonError(call.res, 403, "Руководитель уже создан");
  if (cloudMode) {
    return jsonError(call.res, 403,
                     "Руководитель создаётся командой на сервере: kalmorin-crm admin ИМЯ ПАРОЛЬ");
  }
  // Only the app window itself: a page open in a browser on this computer reaches the CRM
  // server's port from loopback too.
  if (!call.req.localWindow || !isLocal(call.req)) {
    return jsonError(call.res, 403, "Создать руководителя можно только на главном компьютере");
  }
  std::string err;
  auto u = newUser(fieldText(body, "name"), fieldText(body, "password"), kRoleAdmin, &err);
  if (!u) return jsonError(call.res, 400, err);
  staff.Users.push_back(*u);
  writeJSON(call.res, startSession(staff.Users.back()));
}

void handleLogin(Call& call) {
  json body = bodyObject(call.req);
  std::string ip = clientIP(call.req);
  std::lock_guard<std::mutex> lock(storeMu);
  int64_t now = nowMs();
  auto& fails = loginFails[ip];
  std::erase_if(fails, [&](int64_t t) { return now - t >= kFailWindowMs; });
  if (fails.size() >= kMaxFails) {
    return jsonError(call.res, 429, "Слишком много попыток. Подождите 5 минут");
  }
  User* u = findUserByName(fieldText(body, "name"));
  if (!u || !checkPass(*u, fieldText(body, "password"))) {
    fails.push_back(now);
    return jsonError(call.res, 401, "Неверное имя или пароль");
  }
  if (fails.empty()) loginFails.erase(ip);
  addLog({0, u->Name, "login", "user", "", "", "Вход в программу (" + ip + ")"});
  writeJSON(call.res, startSession(*u));
}

void handleLogout(Call& call) {
  std::lock_guard<std::mutex> lock(storeMu);
  staff.Sessions.erase(call.req.header("X-Token"));
  saveUsers();
  call.res.status = 204;
}

void handleMe(Call& call) {
  writeJSON(call.res, publicView(*call.user));
}

void handleMyAvatar(Call& call) {
  json body = bodyObject(call.req, 4096);
  std::string avatar = trimSpace(fieldText(body, "avatar"));
  if (!validAvatar(avatar)) return jsonError(call.res, 400, "Неверная аватарка");
  call.user->Avatar = avatar;
  saveUsers();
  writeJSON(call.res, publicView(*call.user));
}

void handleMyPassword(Call& call) {
  json body = bodyObject(call.req);
  if (!checkPass(*call.user, fieldText(body, "old"))) {
    return jsonError(call.res, 400, "Старый пароль неверный");
  }
  std::string fresh = fieldText(body, "new");
  if (charCount(fresh) < 4) {
    return jsonError(call.res, 400, "Пароль должен быть не короче 4 символов");
  }
  setPass(call.user, fresh);
  saveUsers();
  call.res.status = 204;
}

}  // namespace kr
