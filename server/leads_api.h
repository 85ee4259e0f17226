// The lead sources' routes: Meta lead forms and the website's enquiries.
#pragma once

#include "server/router.h"

namespace kr {

// The local routes; the caller wraps them in the main-computer guard.
void handleMetaGet(Call& call);      // GET /api/local/meta
void handleMetaConnect(Call& call);  // POST /api/local/meta/connect
void handleMetaPage(Call& call);     // POST /api/local/meta/page
void handleMetaSync(Call& call);     // POST /api/local/meta/sync
void handleMetaOff(Call& call);      // POST /api/local/meta/off

void handleSiteGet(Call& call);   // GET /api/local/site
void handleSiteSet(Call& call);   // POST /api/local/site
void handleSiteSync(Call& call);  // POST /api/local/site/sync
// POST /api/ext/lead: one enquiry from a script on the same host (checks extOK itself).
void handleExtLead(Call& call);

}  // namespace kr
