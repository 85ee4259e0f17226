// Ending the desktop program: the tray menu, POST /api/local/quit and the watchdog ask for it;
// the desktop run, which owns the launcher's server, then stops and joins everything in order.
#include "desktop/quit.h"

#include <mutex>

#include "core/task.h"
#include "desktop/platform.h"

namespace kr {
namespace {

std::mutex quitMu;
// State below is protected by quitMu.
std::function<void()> quitAction;
bool quitAsked = false;

// The local API's quit waits a moment so that its reply goes out first.
Task delayedQuit;

}  // namespace

void setQuitAction(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(quitMu);
  quitAction = std::move(action);
  // A quit asked for before the run could take it is not lost.
  if (quitAsked && quitAction) quitAction();
}

void quitAll() {
  std::lock_guard<std::mutex> lock(quitMu);
  quitAsked = true;
  // Held while the action runs, so that the run cannot drop it half-way; it only asks the
  // launcher's server to stop.
  if (quitAction) quitAction();
}

void quitAfter(std::chrono::milliseconds delay) {
  delayedQuit.start([delay](TaskRun& run) {
    if (run.sleepFor(delay)) quitAll();
  });
}

void endQuit() {
  delayedQuit.stop();
  setQuitAction(nullptr);
}

}  // namespace kr
