// The interface window's heartbeat and the watchdog that ends the process once the window of
// a computer without a tray icon is gone.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/clock.h"
#include "core/task.h"

namespace kr {

// What one watchdog tick decides from the ping and goodbye times (milliseconds on a
// monotonic clock, a goodbye of 0 meaning none) at `now`.
struct WindowState {
  bool gone = false;      // a goodbye more than 6 seconds old
  int64_t sincePing = 0;  // milliseconds since the last ping
};
WindowState windowState(int64_t lastPing, int64_t bye, int64_t now);

// The window's last ping and goodbye, timed by `clock`; its creation counts as a ping.
class WindowWatch {
 public:
  explicit WindowWatch(Clock clock = steadyClock());
  // POST /api/ping: the window is alive; a goodbye before it is forgotten.
  void ping();
  // POST /api/bye: the window was closed or is reloading.
  void bye();
  // The state now; a goodbye found gone is forgotten, so it is reported once.
  WindowState check();

 private:
  Clock clock_;
  std::mutex mu_;  // guards both times
  int64_t lastPing_;
  int64_t byeAt_ = 0;  // 0: no goodbye
};

// The process's window, for the launcher's routes and the watchdog.
void notePing();
void noteBye();

// Wakes every 2 seconds until its run stops: with a tray icon it shows the balloon once the
// window is gone; without one, a computer that is not the main computer quits once the window
// is gone or has not pinged for 240 seconds.
void watchdog(TaskRun& run);

}  // namespace kr
