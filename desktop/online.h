// Going on line and off line on the main computer: the bot, the tunnel and the two lead pollers
// start with its CRM server and stop with it, and the local API's online settings route.
#pragma once

#include "core/config.h"
#include "server/router.h"

namespace kr {

// Starts the bot (when a token is set) and the tunnel (when switched on) in tasks of their own,
// then the lead pollers. startServer holds the settings lock.
void startOnline() REQUIRES(runConfig().mu);
// Asks the bot, the tunnel and the lead pollers to stop; returns at once (safe under the
// settings lock, which the tunnel's loop takes).
void stopOnline();
// Stops them and a mailing being sent, and waits until their tasks have ended.
void joinOnline() EXCLUDES(runConfig().mu);

// GET /api/local/online: the bot, tunnel and Cloudflare settings and states, never the tokens.
void handleOnlineGet(Call& call);
// POST /api/local/online: changes the bot token, the tunnel switch and the Cloudflare settings
// of the main computer, restarting only what changed.
void handleOnlineSet(Call& call);

}  // namespace kr
