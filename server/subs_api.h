// The pages' view of the client subscriptions: the bot with its subscriber count and link, and a
// client's personal subscription link.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleTgInfo(Call& call) REQUIRES(store().mu);        // GET /api/tg/info
void handleClientTgLink(Call& call) REQUIRES(store().mu);  // POST /api/clients/{id}/tglink

}  // namespace kr
