// The clients routes: the list, adding, changing, deleting and restoring clients, plan settings.
#pragma once

#include "server/router.h"

namespace kr {

// The longest backup POST /api/import restores; the route takes a little more, so a longer one
// still gets this route's own message.
inline constexpr size_t kImportLimit = 52428800;
inline constexpr size_t kImportBodyLimit = kImportLimit + (1 << 20);

void handleRev(Call& call);           // GET /api/rev
void handleClients(Call& call);       // GET /api/clients
void handleSettings(Call& call);      // PUT /api/settings (head)
void handleAddClient(Call& call);     // POST /api/clients
void handleSaveClient(Call& call);    // PUT /api/clients/{id}
void handleDeleteClient(Call& call);  // DELETE /api/clients/{id}
void handleImport(Call& call);        // POST /api/import (head)

}  // namespace kr
