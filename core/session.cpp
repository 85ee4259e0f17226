#include "core/session.h"

#include <algorithm>

#include "core/config.h"
#include "core/crypto.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/tz.h"

namespace kr {

namespace {

constexpr int64_t kDayMs = 86400000;

bool expired(const Session& s, int64_t now) {
  return now - s.LastUse >= int64_t{settings().sessionDays} * kDayMs;
}

}  // namespace

std::string sessionKey(std::string_view token) {
  return toHex(sha256(token));
}

ojson openSession(const User& u) {
  std::string token = randHex(24);
  store().staff.Sessions[sessionKey(token)] = Session{u.ID, nowMs()};
  ojson reply;
  reply["token"] = token;
  reply["user"] = publicView(u);
  return reply;
}

User* sessionUser(std::string_view token) {
  if (token.empty()) return nullptr;
  auto s = store().staff.Sessions.find(sessionKey(token));
  if (s == store().staff.Sessions.end()) return nullptr;
  int64_t now = nowMs();
  if (expired(s->second, now)) {
    store().staff.Sessions.erase(s);
    return nullptr;
  }
  User* u = findUser(s->second.UserID);
  if (u && now - s->second.LastUse >= kDayMs) {
    s->second.LastUse = now;
    // Not the caller's change: a failed write only delays the record of this use.
    logIfFailed(saveUsers(), "Файл сотрудников не записан");
  }
  return u;
}

void endSession(std::string_view token) {
  if (!token.empty()) store().staff.Sessions.erase(sessionKey(token));
}

void endSessionsOf(std::string_view userId) {
  std::erase_if(store().staff.Sessions, [&](const auto& s) { return s.second.UserID == userId; });
}

bool tidySessions(usersFile* f, int64_t now) {
  bool changed = false;
  std::map<std::string, Session> tidy;
  for (auto& [key, s] : f->Sessions) {
    if (key.empty()) {
      changed = true;
      continue;
    }
    if (s.LastUse == 0) {
      s.LastUse = now;
      changed = true;
    }
    if (expired(s, now)) {
      changed = true;
      continue;
    }
    if (isLowerHex(key, 64)) {
      tidy[key] = s;
    } else {
      tidy[sessionKey(key)] = s;
      changed = true;
    }
  }
  f->Sessions = std::move(tidy);
  return changed;
}

}  // namespace kr
