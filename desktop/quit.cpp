// Ending the desktop program from the tray menu or POST /api/local/quit.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "desktop/platform.h"
#include "desktop/tunnel.h"
#include "telegram/bot_state.h"

namespace kr {

void quitAll() {
  stopTunnel();
  stopBot();
  closeAppWindows();
  trayRemove();
  // The CRM server and the data files need no closing step: every change is written when it
  // is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::_Exit(0);
}

}  // namespace kr
