// The author-tour routes of the CRM API; every one needs a signed-in staff member.
#pragma once

#include "server/router.h"

namespace kr {

void handleGroups(Call& call);       // GET /api/groups
void handleAddGroup(Call& call);     // POST /api/groups
void handleSaveGroup(Call& call);    // PUT /api/groups/{id}
void handleDeleteGroup(Call& call);  // DELETE /api/groups/{id}

}  // namespace kr
