/*
 * Resolves the caller's session and lets the call through or refuses it before the route's handler
 * runs, under one hold of the store lock.
 */
#include "server/auth.h"

#include "core/config.h"
#include "core/session.h"
#include "core/store.h"
#include "core/tz.h"
#include "server/caller.h"
#include "server/reply.h"

namespace kr {

std::string requestToken(const Request& req) {
  std::string token = req.header("X-Token");
  // Plain links cannot set a header, so file downloads may carry the token in the query; a
  // non-empty header wins.
  if (token.empty() && req.method == "GET" && req.path.starts_with("/api/files/")) {
    token = req.queryValue("t");
  }
  return token;
}

void runWithAccess(Access access, Handler handler, Call& call) {
  if (access == Access::open) return handler(call);
  MutexLock lock(store().mu);
  User* u = sessionUser(requestToken(call.req));
  if (!u) return jsonError(call.res, 401, "login");
  bool here = isLocal(call.req) && !cloudMode();
  // Recorded before the role check, so a refused non-head still counts as seen.
  store().lastSeen[u->id] = Seen{here ? "этот компьютер" : clientIP(call.req), nowMs()};
  if (access == Access::head && u->role != kRoleAdmin) {
    return jsonError(call.res, 403, "Доступно только руководителю");
  }
  call.user = u;
  // Points into this frame, so it is valid only until the handler returns.
  call.storeLock = &lock;
  handler(call);
}

}  // namespace kr
