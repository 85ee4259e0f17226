// Start-up: the cloud commands, or the desktop run: data folder, settings, the single local
// listener, the main computer's server, the local API, the watchdog and the window.
#include "desktop/startup.h"

#include <charconv>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/datadir.h"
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

// The port of "host:port", or -1.
int portOf(const std::string& addr) {
  std::string p = addr.substr(addr.rfind(':') + 1);
  int port = -1;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
  if (ec != std::errc() || end != p.data() + p.size() || port < 0 || port > 65535) return -1;
  return port;
}

int desktopMain(bool background) {
  const std::string addr = localAddress(std::getenv("KR_PORT"));
  setupDataDir();
  loadConfig();

  int port = portOf(addr);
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

std::string localAddress(const char* krPort) {
  if (krPort && *krPort) return std::string("127.0.0.1:") + krPort;
  return "127.0.0.1:47815";
}

int runMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "serve" || args[0] == "admin")) return cloudMain(args);
  return desktopMain(!args.empty() && args[0] == "--background");
}

}  // namespace kr
