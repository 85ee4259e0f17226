// The interface window's heartbeat and the watchdog that ends the process once the window of
// a computer without a tray icon is gone.
#pragma once

#include <cstdint>

#include "core/task.h"

namespace kr {

// POST /api/ping: the window is alive; a goodbye before it is forgotten.
void notePing();
// POST /api/bye: the window was closed or is reloading.
void noteBye();

// What one watchdog tick decides from the ping and goodbye times (milliseconds on a
// monotonic clock, a goodbye of 0 meaning none) at `now`.
struct WindowState {
  bool gone = false;      // a goodbye more than 6 seconds old
  int64_t sincePing = 0;  // milliseconds since the last ping
};
WindowState windowState(int64_t lastPing, int64_t bye, int64_t now);

// Wakes every 2 seconds until its run stops: with a tray icon it shows the balloon once the
// window is gone; without one, a computer that is not the main computer quits once the window
// is gone or has not pinged for 240 seconds.
void watchdog(TaskRun& run);

}  // namespace kr
