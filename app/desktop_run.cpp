// The desktop run: data folder, settings, the single local listener, the main computer's
// server, the local API, the watchdog and the window.
#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/datadir.h"
#include "core/settings.h"
#include "core/task.h"
#include "desktop/agent_proxy.h"
#include "desktop/chores.h"
#include "desktop/local_api.h"
#include "desktop/main_server.h"
#include "desktop/offline.h"
#include "desktop/online.h"
#include "desktop/platform.h"
#include "desktop/quit.h"
#include "desktop/watchdog.h"
#include "office/netclock.h"
#include "server/http_server.h"
#include "telegram/bot.h"
#include "telegram/sends.h"

namespace kr {
namespace {

// Long enough for a notice just queued; a Bot API call still under way is then cancelled.
constexpr auto kSendsGrace = std::chrono::seconds(2);
constexpr auto kChoresGrace = std::chrono::seconds(2);

// Everything the run started, stopped in the reverse order and joined. No lock is held while
// joining: the tunnel's loop takes the settings lock.
void stopDesktop(Task& watch, Task& ticker) {
  closeAppWindows();
  ticker.stop();
  watch.stop();
  {
    MutexLock lock(runConfig().mu);
    stopServer();
  }
  joinOnline();
  stopTimeSync();
  stopSends(kSendsGrace);
  stopMenuChanges();
  trayRemove();
  stopPlatform();
  if (!stopChores(kChoresGrace)) {
    // Last resort: on Windows the firewall question waits for the user's answer and cannot be
    // interrupted. Everything else has stopped and every change is already on disk.
    std::_Exit(0);
  }
}

}  // namespace

int desktopRun(bool background) {
  const std::string addr = settings().localAddress;
  setupDataDir();
  loadConfig();

  std::string host;
  int port = -1;
  splitHostPort(addr, &host, &port);
  auto local = std::make_unique<HttpServer>(localRouter(), localServeOptions(port));
  // The local address is taken: another instance runs; show its window and end.
  if (port < 0 || !local->bind("127.0.0.1", port)) {
    if (!background) openWindow("http://" + addr + "/");
    return 0;
  }
  {
    MutexLock lock(runConfig().mu);
    applyEdition(&runConfig().config, kEdition);
    applyProxy();
    if (runConfig().config.mode == kModeServer) startServer();
  }
  startTray();
  Task watch, ticker;
  watch.start(watchdog);
  ticker.start(offTicker);
  if (!background) runLater([addr] { openWindow("http://" + addr + "/"); });
  setQuitAction([srv = local.get()] { srv->stop(); });
  local->run();
  endQuit();
  // The launcher's handlers are done before anything they could start is stopped.
  local.reset();
  stopDesktop(watch, ticker);
  return 0;
}

}  // namespace kr
