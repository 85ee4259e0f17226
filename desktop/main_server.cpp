#include "desktop/main_server.h"

#include <memory>
#include <thread>

#include "core/log.h"
#include "core/store.h"
#include "desktop/discovery.h"
#include "desktop/online.h"
#include "office/netclock.h"
#include "server/api_routes.h"
#include "server/caller.h"
#include "server/http_server.h"

namespace kr {
namespace {

// Start and stop come from start-up and the local setup, under the settings lock.
bool started GUARDED_BY(runConfig().mu) = false;
std::shared_ptr<HttpServer> server GUARDED_BY(runConfig().mu);
std::thread serving GUARDED_BY(runConfig().mu);

// A browser on this computer reaches the port from loopback whatever page it shows; such a
// request counts as this computer (and its failed sign-ins as the owner's) unless refused here.
// The tunnel and proxies are told apart by their forwarding headers.
bool refuseForeignPages(const Request& req, Response& res) {
  if (!isLoopback(req) || isForwarded(req) || loopbackHostAndOrigin(req)) return true;
  res.status = 403;
  res.setContent("403 forbidden\n", "text/plain; charset=utf-8");
  return false;
}

}  // namespace

void startServer() {
  if (started) return;
  started = true;
  loadStore();
  startTimeSync();
  ServeOptions options{.readTimeoutSec = 30};
  options.guard = refuseForeignPages;
  server = std::make_shared<HttpServer>(publicHandler(), options);
  if (server->bind("0.0.0.0", kServerPort)) {
    serving = std::thread([srv = server] { srv->run(); });
  } else {
    // The window still reaches the CRM API through the local launcher.
    logLine("CRM-сервер: порт " + std::to_string(kServerPort) + " занят");
  }
  startDiscovery();
  startOnline();
}

void stopServer() {
  if (!started) return;
  started = false;
  if (server) server->stop();
  if (serving.joinable()) serving.join();
  server.reset();
  stopDiscovery();
  stopOnline();
}

}  // namespace kr
