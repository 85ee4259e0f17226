// The head's staff routes and the Telegram sign-in of the mini-app.
#pragma once

#include "server/router.h"

namespace kr {

void handleUsers(Call& call);          // GET /api/users
void handleAddUser(Call& call);        // POST /api/users
void handleResetPassword(Call& call);  // PUT /api/users/{id}
void handleTgLink(Call& call);         // POST /api/users/{id}/tglink
void handleTgTest(Call& call);         // POST /api/users/{id}/tgtest
void handleTgUnlink(Call& call);       // DELETE /api/users/{id}/tg
void handleTgLogin(Call& call);        // POST /api/tg-login
void handleSalary(Call& call);         // POST /api/users/{id}/salary
void handleUserAvatar(Call& call);     // POST /api/users/{id}/avatar
void handleDeleteUser(Call& call);     // DELETE /api/users/{id}

// Telegram's deep link that starts the bot with a code: <link host>/<bot>?start=<code>.
std::string botStartLink(const std::string& bot, const std::string& code);

}  // namespace kr
