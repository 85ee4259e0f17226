// Ping and goodbye times of the interface window, and the watchdog task.
#include "desktop/watchdog.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "core/config.h"
#include "desktop/platform.h"

namespace kr {
namespace {

constexpr int64_t kGoneAfterByeMs = 6000;
constexpr int64_t kGoneWithoutPingMs = 240000;

// On the monotonic clock, so that a change of the computer's clock does not make a live window
// look silent; made when the process starts, which counts as a ping.
WindowWatch processWindow;

}  // namespace

WindowWatch::WindowWatch(Clock clock) : clock_(std::move(clock)), lastPing_(clock_()) {}

void WindowWatch::ping() {
  std::lock_guard<std::mutex> lock(mu_);
  lastPing_ = clock_();
  byeAt_ = 0;
}

void WindowWatch::bye() {
  std::lock_guard<std::mutex> lock(mu_);
  byeAt_ = clock_();
}

WindowState WindowWatch::check() {
  std::lock_guard<std::mutex> lock(mu_);
  WindowState w = windowState(lastPing_, byeAt_, clock_());
  if (w.gone) byeAt_ = 0;
  return w;
}

void notePing() {
  processWindow.ping();
}

void noteBye() {
  processWindow.bye();
}

WindowState windowState(int64_t ping, int64_t bye, int64_t now) {
  return {bye != 0 && now - bye > kGoneAfterByeMs, now - ping};
}

void watchdog(TaskRun& run) {
  while (run.sleepFor(std::chrono::seconds(2))) {
    WindowState w = processWindow.check();
    // The window's lock is released before the tray and the settings are asked.
    if (trayActive()) {
      if (w.gone) trayNotifyHidden();
      continue;
    }
    bool server;
    {
      MutexLock lock(runConfig().mu);
      server = runConfig().config.mode == kModeServer;
    }
    if (!server && (w.gone || w.sincePing > kGoneWithoutPingMs)) return quitAll();
  }
}

}  // namespace kr
