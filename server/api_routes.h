// The CRM API route table and the public handler around it.
#pragma once

#include "server/router.h"

namespace kr {

// Every CRM API route under "/api/", with who may call it.
void addCrmRoutes(Router& r);
// The office-network and cloud handler: the CRM API, the pages, images, page info, the
// redirect of "/" and the external routes.
const Router& publicHandler();
// The CRM API alone, for the desktop launcher's "/api/" calls.
const Router& crmRouter();

}  // namespace kr
