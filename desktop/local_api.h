// The local launcher's HTTP API on 127.0.0.1:47815: the desktop page, the local routes under
// "/api/local/" about this computer, and the CRM API calls routed by the computer's role.
#pragma once

#include "server/http_server.h"

#include "server/router.h"

namespace kr {

// Every route of the local API.
const Router& localRouter();

// How the local API is served on `port`: requests that fail the Host/Origin check
// (`loopbackHostAndOrigin` with the launcher's port) are refused with 403 before any route runs.
ServeOptions localServeOptions(int port);

// GET /api/local/info: this computer's role, addresses and settings.
void handleInfo(Call& call);
// POST /api/local/setup: becomes not set up, an agent computer or the main computer.
void handleSetup(Call& call);
// POST /api/local/register: signs the agency up for a cloud CRM and connects to it.
void handleRegister(Call& call);
// The "/api/" fallback: the CRM router of this process on the main computer, the proxy on
// an agent computer, 503 "setup" before set-up.
void handleCrmApi(Call& call);

}  // namespace kr
