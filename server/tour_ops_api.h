// The tour operators' routes.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleOperators(Call& call) REQUIRES(store().mu);      // GET /api/operators
void handleSaveOperators(Call& call) REQUIRES(store().mu);  // PUT /api/operators (head)

}  // namespace kr
