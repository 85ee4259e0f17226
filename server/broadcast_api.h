// The head's mailing routes: who a filter reaches, starting a mailing, and following it.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleBcastPreview(Call& call) REQUIRES(store().mu);  // POST /api/broadcast/preview
void handleBcastStart(Call& call) REQUIRES(store().mu);    // POST /api/broadcast
void handleBcastGet(Call& call) REQUIRES(store().mu);      // GET /api/broadcast/{id}
void handleBcastList(Call& call) REQUIRES(store().mu);     // GET /api/broadcasts

}  // namespace kr
