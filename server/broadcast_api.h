// The head's mailing routes: who a filter reaches, starting a mailing, and following it.
#pragma once

#include "server/router.h"

namespace kr {

void handleBcastPreview(Call& call);  // POST /api/broadcast/preview
void handleBcastStart(Call& call);    // POST /api/broadcast
void handleBcastGet(Call& call);      // GET /api/broadcast/{id}
void handleBcastList(Call& call);     // GET /api/broadcasts

}  // namespace kr
