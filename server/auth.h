// The sign-in wrapper and the head-only check around signed-in routes.
#pragma once

#include "server/router.h"

namespace kr {

// For `user` and `head` routes: takes the store lock for the whole call, finds the session of
// `X-Token` (or of the query `t` for GET /api/files/…), answers 401 "login" without one,
// records the last-seen entry, answers 403 to a non-head on a `head` route, then runs the
// handler. `open` routes run as they are.
void runWithAccess(Access access, Handler handler, Call& call);

// The session token of a request as the sign-in wrapper reads it.
std::string requestToken(const Request& req);

}  // namespace kr
