// Start-up: the cloud commands, or the desktop run: data folder, settings, the single local
// listener, the main computer's server, the local API, the watchdog and the window.
#include "desktop/startup.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/datadir.h"
#include "core/settings.h"
#include "desktop/agent_proxy.h"
#include "desktop/cloud.h"
#include "desktop/local_api.h"
#include "desktop/main_server.h"
#include "desktop/offline.h"
#include "desktop/platform.h"
#include "desktop/watchdog.h"
#include "server/http_server.h"

namespace kr {
namespace {

int desktopMain(bool background) {
  const std::string addr = settings().localAddress;
  setupDataDir();
  loadConfig();

  std::string host;
  int port = -1;
  splitHostPort(addr, &host, &port);
  HttpServer local(localRouter(), localServeOptions(port));
  // The local address is taken: another instance runs; show its window and end.
  if (port < 0 || !local.bind("127.0.0.1", port)) {
    if (!background) openWindow("http://" + addr + "/");
    return 0;
  }
  applyEdition(&config, kEdition);
  {
    std::lock_guard<std::mutex> lock(settingsMu);
    applyProxy();
    if (config.Mode == kModeServer) startServer();
  }
  startTray();
  std::thread(watchdog).detach();
  std::thread(offTicker).detach();
  if (!background) std::thread([addr] { openWindow("http://" + addr + "/"); }).detach();
  local.run();
  return 0;
}

}  // namespace

int runMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "serve" || args[0] == "admin")) return cloudMain(args);
  return desktopMain(!args.empty() && args[0] == "--background");
}

}  // namespace kr
