#include "desktop/chores.h"

#include "core/log.h"
#include "core/work_pool.h"

namespace kr {
namespace {

// Two at once: the firewall question may wait for the user while the window opens.
WorkPool& chores() {
  static WorkPool pool(2, 64);
  return pool;
}

}  // namespace

void runLater(std::function<void()> work) {
  if (!chores().submit(std::move(work))) logLine("desktop: queue full, a background job dropped");
}

bool stopChores(std::chrono::milliseconds wait) {
  if (!chores().waitIdle(wait)) return false;
  chores().stop(Queued::drop);
  return true;
}

}  // namespace kr
