// The agent computer's offline layer in front of the proxy: a copy of what the page needs
// and a queue of changes made without a connection.
#pragma once

#include <httplib.h>

#include "server/router.h"

namespace kr {

// Answers a CRM API call from the copy or the queue when it should be; false lets the proxy
// forward it.
bool offlineHandle(httplib::Response& res, const httplib::Request& req);
// The background task that sends the queue every 20 seconds.
void offTicker();
// GET /api/local/offline: the state of the copy and the queue; `ack=1` resets `sent`.
void handleOfflineInfo(Call& call);

}  // namespace kr
