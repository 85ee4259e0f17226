// The tour operators' routes.
#pragma once

#include "server/router.h"

namespace kr {

void handleOperators(Call& call);      // GET /api/operators
void handleSaveOperators(Call& call);  // PUT /api/operators (head)

}  // namespace kr
