// Ending the desktop program: the tray menu, POST /api/local/quit and the watchdog ask for it;
// the desktop run, which owns the launcher's server, then stops and joins everything in order.
#include "desktop/quit.h"

#include <mutex>

#include "core/locking.h"
#include "core/task.h"
#include "desktop/platform.h"

namespace kr {
namespace {

Mutex quitMu;
std::function<void()> quitAction GUARDED_BY(quitMu);
bool quitAsked GUARDED_BY(quitMu) = false;

// The local API's quit waits a moment so that its reply goes out first.
Task delayedQuit;

}  // namespace

void setQuitAction(std::function<void()> action) {
  MutexLock lock(quitMu);
  quitAction = std::move(action);
  // A quit asked for before the run could take it is not lost.
  if (quitAsked && quitAction) quitAction();
}

void quitAll() {
  MutexLock lock(quitMu);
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
