// The clients routes: the list, adding, changing, deleting and restoring clients, plan settings.
#pragma once

#include "core/store.h"
#include "server/router.h"

namespace kr {

// The longest backup POST /api/import restores; the route takes a little more, so a longer one
// still gets this route's own message.
inline constexpr size_t kImportLimit = 52428800;
inline constexpr size_t kImportBodyLimit = kImportLimit + (1 << 20);

void handleRev(Call& call) REQUIRES(store().mu);           // GET /api/rev
void handleClients(Call& call) REQUIRES(store().mu);       // GET /api/clients
void handleSettings(Call& call) REQUIRES(store().mu);      // PUT /api/settings (head)
void handleAddClient(Call& call) REQUIRES(store().mu);     // POST /api/clients
void handleSaveClient(Call& call) REQUIRES(store().mu);    // PUT /api/clients/{id}
void handleDeleteClient(Call& call) REQUIRES(store().mu);  // DELETE /api/clients/{id}
void handleImport(Call& call) REQUIRES(store().mu);        // POST /api/import (head)

}  // namespace kr
