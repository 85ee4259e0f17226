// The public and personal routes: status, staff names, first head, sign-in, sign-out, "me".
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleStatus(Call& call);                           // GET /api/status
void handleUsersPublic(Call& call);                      // GET /api/users-public
void handleSetupAdmin(Call& call);                       // POST /api/setup-admin
void handleLogin(Call& call);                            // POST /api/login
void handleLogout(Call& call);                           // POST /api/logout
void handleMe(Call& call) REQUIRES(store().mu);          // GET /api/me
void handleMyAvatar(Call& call) REQUIRES(store().mu);    // POST /api/me/avatar
void handleMyPassword(Call& call) REQUIRES(store().mu);  // POST /api/me/password

}  // namespace kr
