// The offline layer as it stands before agents keep a copy: nothing is answered from a copy
// and nothing is queued, so every call goes through the proxy. The issue «Agent computers»
// replaces this file with the copy, the queue and their sending.
#include "desktop/offline.h"

#include "server/reply.h"

namespace kr {

bool offlineHandle(httplib::Response&, const httplib::Request&) {
  return false;
}

void offTicker() {}

void handleOfflineInfo(Call& call) {
  ojson info;
  info["offline"] = false;
  info["queue"] = 0;
  info["names"] = ojson::array();
  info["at"] = 0;
  info["hasCopy"] = false;
  info["lastErr"] = "";
  info["syncing"] = false;
  info["sent"] = 0;
  writeJSON(call.res, info);
}

}  // namespace kr
