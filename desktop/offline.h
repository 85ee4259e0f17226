// The agent computer's offline layer in front of the proxy: a copy of what the page needs to
// start and to show the client list, and a queue of clients created and changed without a
// connection, sent when the connection is back.
#pragma once

#include "core/task.h"
#include "server/http.h"
#include "server/router.h"

namespace kr {

// Answers a CRM API call itself (from the server, the copy or the queue) when it should;
// false lets the proxy forward it.
bool offlineHandle(Response& res, const Request& req);
// What the offline layer does with a call that matched the CRM table so: its row's `offline`,
// for that row's own method only; `refuse` when no row matched.
Offline offlineUse(const Match& m, std::string_view method);
// The proxy's answer when the server does not answer: 503 with the offline message when a
// copy exists, otherwise 502 "offline".
void offProxyError(Response& res);
// The background loop that sends the queue every 20 seconds until its run stops.
void offTicker(TaskRun& run);
// GET /api/local/offline: the state of the copy and the queue; `ack=1` resets `sent`.
void handleOfflineInfo(Call& call);

}  // namespace kr
