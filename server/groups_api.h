// The author-tour routes of the CRM API; every one needs a signed-in staff member.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleGroups(Call& call) REQUIRES(store().mu);       // GET /api/groups
void handleAddGroup(Call& call) REQUIRES(store().mu);     // POST /api/groups
void handleSaveGroup(Call& call) REQUIRES(store().mu);    // PUT /api/groups/{id}
void handleDeleteGroup(Call& call) REQUIRES(store().mu);  // DELETE /api/groups/{id}

}  // namespace kr
