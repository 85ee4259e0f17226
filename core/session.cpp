/*
 * Keeps sign-in sessions in the staff store under the hash of their token. Opening one hands the
 * token to the client in the reply; later lookups hash what the client sends and search by that.
 * Expiry is checked on use and again when a staff file is read, both times against the recorded
 * last use.
 */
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

// With sessionDays = 5, a session ends once exactly 5 * 86400000 ms have passed.
bool expired(const Session& s, int64_t now) {
  return now - s.lastUse >= int64_t{settings().sessionDays} * kDayMs;
}

}  // namespace

std::string sessionKey(std::string_view token) {
  return toHex(sha256(token));
}

ojson openSession(const User& u) {
  std::string token = randHex(24);
  // The map gets only the hash; the token itself leaves in the reply and cannot be recovered from
  // the store.
  store().staff.sessions[sessionKey(token)] = Session{u.id, nowMs()};
  ojson reply;
  reply["token"] = token;
  reply["user"] = publicView(u);
  return reply;
}

User* sessionUser(std::string_view token) {
  if (token.empty()) return nullptr;
  auto s = store().staff.sessions.find(sessionKey(token));
  if (s == store().staff.sessions.end()) return nullptr;
  int64_t now = nowMs();
  if (expired(s->second, now)) {
    store().staff.sessions.erase(s);
    return nullptr;
  }
  User* u = findUser(s->second.userId);
  // Recording at most one use a day spares a file write per request: a use 23 hours after the
  // recorded one changes nothing, one after 24 hours is saved.
  if (u && now - s->second.lastUse >= kDayMs) {
    s->second.lastUse = now;
    // Not the caller's change: a failed write only delays the record of this use.
    logIfFailed(saveUsers(), "Файл сотрудников не записан");
  }
  return u;
}

void endSession(std::string_view token) {
  if (!token.empty()) store().staff.sessions.erase(sessionKey(token));
}

void endSessionsOf(std::string_view userId) {
  std::erase_if(store().staff.sessions, [&](const auto& s) { return s.second.userId == userId; });
}

bool tidySessions(UsersFile* f, int64_t now) {
  bool changed = false;
  std::map<std::string, Session> tidy;
  for (auto& [key, s] : f->sessions) {
    if (key.empty()) {
      changed = true;
      continue;
    }
    // Must come before the expiry check, where a zero time would count as decades unused and drop
    // the session.
    if (s.lastUse == 0) {
      s.lastUse = now;
      changed = true;
    }
    if (expired(s, now)) {
      changed = true;
      continue;
    }
    // A key of 64 lowercase hex digits is taken as already hashed; hashing it again would sign its
    // owner out.
    if (isLowerHex(key, 64)) {
      tidy[key] = s;
    } else {
      tidy[sessionKey(key)] = s;
      changed = true;
    }
  }
  f->sessions = std::move(tidy);
  return changed;
}

}  // namespace kr
