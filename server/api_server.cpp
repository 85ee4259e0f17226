#include "server/api_server.h"

#include <memory>
#include <thread>

#include "desktop/discovery.h"
#include "desktop/online.h"
#include "office/netclock.h"
#include "server/api_routes.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/store.h"

namespace kr {
namespace {

// Guarded by settingsMu (start and stop come from start-up and the local setup).
bool started = false;
std::shared_ptr<HttpServer> server;
std::thread serving;

}  // namespace

void startServer() {
  if (started) return;
  started = true;
  loadStore();
  startTimeSync();
  server = std::make_shared<HttpServer>(publicHandler(), ServeOptions{.readTimeoutSec = 30});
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
