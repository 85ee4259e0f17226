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

// Milliseconds on the monotonic clock: the watchdog measures intervals, and a change of the
// computer's clock must not make a live window look silent.
int64_t monoMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The ping lock guards both times.
std::mutex pingMu;
int64_t lastPing = monoMs();  // the process start counts as a ping
int64_t byeAt = 0;            // 0: no goodbye

}  // namespace

void notePing() {
  std::lock_guard<std::mutex> lock(pingMu);
  lastPing = monoMs();
  byeAt = 0;
}

void noteBye() {
  std::lock_guard<std::mutex> lock(pingMu);
  byeAt = monoMs();
}

WindowState windowState(int64_t ping, int64_t bye, int64_t now) {
  return {bye != 0 && now - bye > kGoneAfterByeMs, now - ping};
}

void watchdog(TaskRun& run) {
  while (run.sleepFor(std::chrono::seconds(2))) {
    WindowState w;
    {
      std::lock_guard<std::mutex> lock(pingMu);
      w = windowState(lastPing, byeAt, monoMs());
      if (w.gone) byeAt = 0;
    }
    // The ping lock is released before the tray and the settings are asked.
    if (trayActive()) {
      if (w.gone) trayNotifyHidden();
      continue;
    }
    bool server;
    {
      std::lock_guard<std::mutex> lock(settingsMu);
      server = config.Mode == kModeServer;
    }
    if (!server && (w.gone || w.sincePing > kGoneWithoutPingMs)) return quitAll();
  }
}

}  // namespace kr
