// The clients routes: the list, adding, changing, deleting and restoring clients, plan settings.
#pragma once

#include "server/router.h"

namespace kr {

void handleRev(Call& call);           // GET /api/rev
void handleClients(Call& call);       // GET /api/clients
void handleSettings(Call& call);      // PUT /api/settings (head)
void handleAddClient(Call& call);     // POST /api/clients
void handleSaveClient(Call& call);    // PUT /api/clients/{id}
void handleDeleteClient(Call& call);  // DELETE /api/clients/{id}
void handleImport(Call& call);        // POST /api/import (head)

}  // namespace kr
