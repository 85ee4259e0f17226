// The duplicate routes: the groups of cards that are likely one person, and merging two cards.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

void handleDuplicates(Call& call) REQUIRES(store().mu);    // GET /api/duplicates (head)
void handleMergeClients(Call& call) REQUIRES(store().mu);  // POST /api/clients/merge (head)

}  // namespace kr
