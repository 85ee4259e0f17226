// The journal's route.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

// GET /api/log (signed in; head only without `id`).
void handleLog(Call& call) REQUIRES(store().mu);

}  // namespace kr
