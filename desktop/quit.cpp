// Ending the desktop program from the tray menu or POST /api/local/quit.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "desktop/platform.h"
#include "server/api_server.h"
#include "server/config.h"

namespace kr {

void quitAll() {
  {
    // The tunnel and the bot run only with the CRM server, whose stop ends them (and the
    // pollers); data files need no closing step, every change is written when it is made.
    std::lock_guard<std::mutex> lock(settingsMu);
    stopServer();
  }
  closeAppWindows();
  trayRemove();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::_Exit(0);
}

}  // namespace kr
