// The head's staff routes and the Telegram sign-in of the mini-app.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleUsers(Call& call) REQUIRES(store().mu);          // GET /api/users
void handleAddUser(Call& call) REQUIRES(store().mu);        // POST /api/users
void handleResetPassword(Call& call) REQUIRES(store().mu);  // PUT /api/users/{id}
void handleTgLink(Call& call) REQUIRES(store().mu);         // POST /api/users/{id}/tglink
void handleTgTest(Call& call) REQUIRES(store().mu);         // POST /api/users/{id}/tgtest
void handleTgUnlink(Call& call) REQUIRES(store().mu);       // DELETE /api/users/{id}/tg
void handleTgLogin(Call& call);                             // POST /api/tg-login
void handleSalary(Call& call) REQUIRES(store().mu);         // POST /api/users/{id}/salary
void handleUserAvatar(Call& call) REQUIRES(store().mu);     // POST /api/users/{id}/avatar
void handleDeleteUser(Call& call) REQUIRES(store().mu);     // DELETE /api/users/{id}

// Telegram's deep link that starts the bot with a code: <link host>/<bot>?start=<code>.
std::string botStartLink(const std::string& bot, const std::string& code);

}  // namespace kr
