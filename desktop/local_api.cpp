// The local API's route table and its small handlers.
#include "desktop/local_api.h"

#include <chrono>
#include <mutex>

#include "core/config.h"
#include "core/datadir.h"
#include "core/settings.h"
#include "core/store.h"
#include "desktop/agent_proxy.h"
#include "desktop/discovery.h"
#include "desktop/offline.h"
#include "desktop/online.h"
#include "desktop/platform.h"
#include "desktop/quit.h"
#include "desktop/server_address.h"
#include "desktop/telegram_link.h"
#include "desktop/watchdog.h"
#include "leads/meta.h"
#include "leads/site.h"
#include "server/api_routes.h"
#include "server/body.h"
#include "server/caller.h"
#include "server/clients_api.h"
#include "server/http_server.h"
#include "server/leads_api.h"
#include "web/embedded.h"

namespace kr {
namespace {

// Returns a copy, so callers work without holding the settings lock; the mode may have changed by
// the time they use it.
std::string currentMode() {
  MutexLock lock(runConfig().mu);
  return runConfig().config.mode;
}

// The page is read anew for each request and marked no-store, so the window does not show an
// outdated copy from its cache. Without a page file the reply is "not found".
void handlePage(Call& call) {
  std::optional<std::string> page = readWebFile("pages/index.html", settings().webDir);
  if (!page) return notFound(call.res);
  call.res.setHeader("Cache-Control", "no-store");
  call.res.setContent(std::move(*page), "text/html; charset=utf-8");
}

// Stands behind "/" next to the exact "/{$}", so that an unknown path gets "not found" instead of
// the page.
void handleOtherPath(Call& call) {
  notFound(call.res);
}

// The image folder exactly as the CRM server serves it.
void handleImages(Call& call) {
  serveRoute(publicHandler(), call.req, call.res);
}

void handlePing(Call& call) {
  notePing();
  call.res.status = 204;
}

void handleBye(Call& call) {
  noteBye();
  call.res.status = 204;
}

// The folder comes from `dataDir`, not from the request, so a caller cannot choose what is opened.
void handleFolder(Call& call) {
  openFolder(dataDir);
  call.res.status = 204;
}

// Holds its request for about 1.5 seconds, because `discover` keeps collecting answers for that
// whole time. With no answers the reply is an empty array, not an error.
void handleDiscover(Call& call) {
  ojson list = ojson::array();
  for (const Found& f : discover())
    list.push_back(ojson{{"server", f.server}, {"hostname", f.hostname}});
  writeJSON(call.res, list);
}

// The normalized address goes back with the result, also when the test fails, so the page knows
// exactly which text was tried.
void handleTest(Call& call) {
  // An undecodable body counts as an empty address.
  std::string server = normalizeServer(fieldText(bodyObject(call.req), "server"));
  ojson out;
  out["ok"] = testServer(server);
  out["server"] = server;
  writeJSON(call.res, out);
}

void handleAutostart(Call& call) {
  json body = bodyObject(call.req);
  const json* on = field(body, "on");
  // Only a JSON true switches it on: a missing "on", the text "true" or the number 1 all switch it
  // off. The second argument tells whether this is an agent computer.
  setAutostart(on && on->is_boolean() && on->get<bool>(), currentMode() == kModeAgent);
  call.res.status = 204;
}

// The state is read after `ensureFirewall` returns, so "ok" tells how things stand after the
// attempt, not that an attempt was made.
void handleFirewall(Call& call) {
  ensureFirewall();
  writeJSON(call.res, json{{"ok", firewallOK()}});
}

void handleTelegram(Call& call) {
  json body = bodyObject(call.req, 65536);
  auto link = telegramLink(fieldText(body, "nick"), fieldText(body, "text"));
  // Without a link nothing is opened. The link is built here from the nick and text; the page
  // cannot hand in a finished one.
  if (!link) return jsonError(call.res, 400, "bad nick");
  openLink(*link);
  call.res.status = 204;
}

void handleQuit(Call& call) {
  call.res.status = 204;
  // The reply goes out first; the process ends a moment later.
  quitAfter(std::chrono::milliseconds(300));
}

// Routes that only the main computer answers.
template <Handler inner>
void mainComputerOnly(Call& call) {
  // The role is looked up on each request, not when the route table is built, so a change of role
  // takes effect at once although the router is built only once. The wrapped handler is a template
  // argument, which makes each instance a plain function that fits in the table.
  if (currentMode() != kModeServer) {
    return jsonError(call.res, 400, "Доступно только на главном компьютере");
  }
  inner(call);
}

}  // namespace

// Mode and server are copied under one lock, so the reply cannot mix two configurations. The lock
// is released before the interfaces, autostart and firewall are queried, so those calls do not
// hold up others that need the settings.
void handleInfo(Call& call) {
  std::string mode, server;
  {
    MutexLock lock(runConfig().mu);
    mode = runConfig().config.mode;
    server = runConfig().config.server;
  }
  ojson info;
  info["mode"] = mode;
  info["server"] = server;
  info["ips"] = localIPs();
  info["port"] = "47816";
  info["hostname"] = hostName();
  info["autostart"] = getAutostart();
  info["windows"] = true;
  info["version"] = kVersion;
  info["folder"] = dataDir;
  info["legacy"] = legacyCount();
  info["edition"] = std::string(kEdition);
  // The "firewall" key is left out in the other modes, so a reader must treat it as optional.
  if (mode == kModeServer) info["firewall"] = firewallOK();
  writeJSON(call.res, info);
}

// Mode and proxy target are read under the same lock, so they match each other. `proxyTarget`
// returns a reference guarded by that lock, hence the copy; the request itself is then served
// without the lock, since a slow server could otherwise block all use of the settings.
void handleCrmApi(Call& call) {
  std::string mode, target;
  {
    MutexLock lock(runConfig().mu);
    mode = runConfig().config.mode;
    target = proxyTarget();
  }
  if (mode == kModeServer) return serveRoute(crmRouter(), call.req, call.res);
  if (mode == kModeAgent && !target.empty()) {
    // The offline layer is asked first. True means it has dealt with the request, so forwarding it
    // as well would write a second reply.
    if (offlineHandle(call.res, call.req)) return;
    return forwardRequest(target, call.req, call.res);
  }
  // Reached before set-up, and also in agent mode when no server address has produced a proxy
  // target.
  jsonError(call.res, 503, "setup");
}

// Built on the first call and shared from then on; C++ initializes a local static once even when
// several threads arrive together. The rows are all Access::open because callers are checked
// earlier, by the guard in `localServeOptions`.
const Router& localRouter() {
  static const Router router = [] {
    Router r;
    const Route rows[] = {
        {"", "/{$}", Access::open, handlePage},
        {"", "/", Access::open, handleOtherPath},
        {"GET", "/img/", Access::open, handleImages},
        {"POST", "/api/ping", Access::open, handlePing},
        {"POST", "/api/bye", Access::open, handleBye},
        {"POST", "/api/local/folder", Access::open, handleFolder},
        {"GET", "/api/local/info", Access::open, handleInfo},
        {"POST", "/api/local/setup", Access::open, handleSetup},
        {"POST", "/api/local/register", Access::open, handleRegister},
        {"GET", "/api/local/discover", Access::open, handleDiscover},
        {"POST", "/api/local/test", Access::open, handleTest},
        {"POST", "/api/local/autostart", Access::open, handleAutostart},
        {"POST", "/api/local/firewall", Access::open, handleFirewall},
        {"POST", "/api/local/telegram", Access::open, handleTelegram},
        {"GET", "/api/local/site", Access::open, mainComputerOnly<handleSiteGet>},
        {"POST", "/api/local/site", Access::open, mainComputerOnly<handleSiteSet>},
        {"POST", "/api/local/site/sync", Access::open, mainComputerOnly<handleSiteSync>},
        {"GET", "/api/local/meta", Access::open, mainComputerOnly<handleMetaGet>},
        {"POST", "/api/local/meta/connect", Access::open, mainComputerOnly<handleMetaConnect>},
        {"POST", "/api/local/meta/page", Access::open, mainComputerOnly<handleMetaPage>},
        {"POST", "/api/local/meta/sync", Access::open, mainComputerOnly<handleMetaSync>},
        {"POST", "/api/local/meta/off", Access::open, mainComputerOnly<handleMetaOff>},
        {"GET", "/api/local/offline", Access::open, handleOfflineInfo},
        {"GET", "/api/local/online", Access::open, handleOnlineGet},
        {"POST", "/api/local/online", Access::open, handleOnlineSet},
        {"POST", "/api/local/quit", Access::open, handleQuit},
        // The CRM routes behind take at most the largest body of theirs.
        {"", "/api/", Access::open, handleCrmApi, kImportBodyLimit},
    };
    for (const Route& row : rows) addRoute(r, row);
    return r;
  }();
  return router;
}

// The guard captures `port` by value because it is called long after this function has returned.
// When it returns false it has already written the 403 reply, so a new check added here must fill
// in the response before refusing.
ServeOptions localServeOptions(int port) {
  // No time-outs: the window's requests may wait on the user (the firewall prompt) or on a
  // slow server; a day stands for "none".
  ServeOptions options;
  options.readTimeoutSec = 86400;
  options.localWindow = true;
  options.guard = [port](const Request& req, Response& res) {
    if (loopbackHostAndOrigin(req, port)) return true;
    res.status = 403;
    res.setContent("403 forbidden\n", "text/plain; charset=utf-8");
    return false;
  };
  return options;
}

}  // namespace kr
