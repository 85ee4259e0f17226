// The tunnel state under its lock and the loop that keeps the tunnel program running: a quick
// tunnel (a new random address at every start) or a named one (the user's token and domain).
#include "desktop/tunnel.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/locking.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/text.h"
#include "desktop/platform.h"
#include "desktop/tunnel_download.h"

namespace kr {
namespace {

// Guards the state below. Taken alone: never while another lock is held, and never across a
// download, a process wait or a sleep.
Mutex tunMu;
uint64_t tunGen GUARDED_BY(tunMu) = 0;
TunStatus tun GUARDED_BY(tunMu);
// The running program of the current generation.
std::shared_ptr<Proc> tunProc GUARDED_BY(tunMu);
// Raised by stopTunnel to end a download at once.
std::atomic<bool>* tunDownload GUARDED_BY(tunMu) = nullptr;

// The loop of the current generation and those of earlier ones still ending. Not under tunMu:
// a loop takes tunMu.
Task tunTask;

constexpr const char* kTokenRefused =
    "Cloudflare не принял токен туннеля. Проверьте его в настройках.";
constexpr const char* kDropped = "Туннель отключился, переподключаюсь…";

std::string pidFile() {
  return dataPath(kTunnelPidFile);
}

// A tunnel program left running by an earlier run of this program is ended.
void killPidFileProgram() {
  std::string text;
  if (!readFile(pidFile(), &text)) return;
  int64_t pid = std::atoll(trimSpace(text).c_str());
  if (pid > 0) killLeftover(pid, cloudflaredPath());
  std::error_code ec;
  std::filesystem::remove(fsPath(pidFile()), ec);
}

// Deletes the pid file when it still names this process: a newer loop may already have written
// its own.
void removeOwnPidFile(int64_t pid) REQUIRES(tunMu) {
  std::string text;
  if (!readFile(pidFile(), &text) || trimSpace(text) != std::to_string(pid)) return;
  std::error_code ec;
  std::filesystem::remove(fsPath(pidFile()), ec);
}

std::vector<std::string> tunnelArgs(const std::string& cfToken) {
  std::vector<std::string> args{cloudflaredPath(), "tunnel", "--no-autoupdate"};
  if (cfToken.empty()) {
    args.insert(args.end(), {"--url", kTunnelTarget});
  } else {
    args.insert(args.end(), {"run", "--token", cfToken});
  }
  return args;
}

// Records the started program as the generation's own, with its pid file; false (the program
// killed) when the generation moved on meanwhile.
bool adoptProcess(uint64_t gen, const std::shared_ptr<Proc>& proc) {
  MutexLock lock(tunMu);
  if (gen != tunGen) {
    killProc(*proc);
    return false;
  }
  logIfFailed(writeAtomic(pidFile(), std::to_string(procId(*proc)), 0644), "туннель");
  tunProc = proc;
  return true;
}

// Reads the program's output until it ends; the last " ERR " line.
std::string followOutput(uint64_t gen, Proc& proc, bool named, const std::string& namedURL) {
  std::string line, lastErr;
  while (readLine(proc, &line)) {
    if (named) {
      if (line.find("Registered tunnel connection") != std::string::npos &&
          setTun(gen, "on", namedURL, "")) {
        setPublicURL(namedURL);
      }
    } else if (std::string url = quickTunnelAddress(line); !url.empty()) {
      if (setTun(gen, "on", url, "")) {
        setPublicURL(url);
        logLine("Туннель открыт: " + url);
      }
    }
    if (line.find(" ERR ") != std::string::npos) lastErr = line;
  }
  return lastErr;
}

// One start of the program and its whole run; false when the loop has to end.
bool runOnce(uint64_t gen) {
  std::string cfToken, cfDomain;
  {
    MutexLock lock(runConfig().mu);
    cfToken = runConfig().config.cfToken;
    cfDomain = runConfig().config.cfDomain;
  }
  std::string err = ensureCloudflared(gen);
  if (!err.empty()) {
    if (!setTun(gen, "error", "", err)) return false;
    sleepAlive(gen, 60);
    return true;
  }
  bool named = !cfToken.empty();
  std::string namedURL = named ? namedTunnelAddress(cfDomain) : "";
  if (!setTun(gen, "start", "", "")) return false;
  std::shared_ptr<Proc> proc = startPiped(tunnelArgs(cfToken), &err);
  if (!proc) {
    setTun(gen, "error", "", "Не удалось запустить туннель: " + err);
    sleepAlive(gen, 30);
    return true;
  }
  bool adopted = adoptProcess(gen, proc);
  std::string lastErr = adopted ? followOutput(gen, *proc, named, namedURL) : "";
  waitProc(*proc);
  {
    MutexLock lock(tunMu);
    if (tunProc == proc) tunProc.reset();
    removeOwnPidFile(procId(*proc));
  }
  if (!adopted || !tunAlive(gen)) return false;
  bool refused = lastErr.find("Unauthorized") != std::string::npos ||
                 lastErr.find("token") != std::string::npos;
  if (!setTun(gen, "retry", "", refused ? kTokenRefused : kDropped)) return false;
  setPublicURL("");
  sleepAlive(gen, 10);
  return true;
}

}  // namespace

TunStatus tunStatus() {
  MutexLock lock(tunMu);
  return tun;
}

void startTunnel() {
  uint64_t gen;
  {
    MutexLock lock(tunMu);
    gen = ++tunGen;
  }
  tunTask.start([gen](TaskRun&) { runTunnel(gen); });
}

void stopTunnel() {
  std::shared_ptr<Proc> proc;
  {
    MutexLock lock(tunMu);
    ++tunGen;
    proc.swap(tunProc);
    tun.state.clear();
    tun.url.clear();
    tun.error.clear();
    if (tunDownload) *tunDownload = true;
  }
  if (proc) killProc(*proc);
  std::error_code ec;
  std::filesystem::remove(fsPath(pidFile()), ec);
  if (!cloudMode()) setPublicURL("");
  tunTask.requestStop();
}

void joinTunnel() {
  stopTunnel();
  // The loop notices the new generation within a second; its program is already ended.
  tunTask.stop();
}

bool tunAlive(uint64_t gen) {
  MutexLock lock(tunMu);
  return gen == tunGen;
}

void sleepAlive(uint64_t gen, int seconds) {
  for (int i = 0; i < seconds && tunAlive(gen); i++) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

bool setTun(uint64_t gen, const std::string& state, const std::string& url,
            const std::string& error) {
  MutexLock lock(tunMu);
  if (gen != tunGen) return false;
  tun.state = state;
  tun.url = url;
  tun.error = error;
  return true;
}

void setTunPercent(uint64_t gen, int percent) {
  MutexLock lock(tunMu);
  if (gen == tunGen) tun.percent = percent;
}

bool watchDownload(uint64_t gen, std::atomic<bool>* cancel) {
  MutexLock lock(tunMu);
  if (cancel && gen != tunGen) {
    *cancel = true;
    return false;
  }
  tunDownload = cancel;
  return true;
}

bool cloudflaredGiven() {
  return !settings().cloudflared.empty();
}

std::string cloudflaredPath() {
  if (cloudflaredGiven()) return settings().cloudflared;
  return dataPath(kCloudflaredFile);
}

std::string quickTunnelAddress(std::string_view line) {
  // Quick tunnels are published under Cloudflare's trycloudflare.com.
  static const std::regex address(R"(https://[a-z0-9-]+\.trycloudflare\.com)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(line.begin(), line.end(), m, address)) return "";
  return m.str();
}

std::string namedTunnelAddress(std::string_view domain) {
  std::string d = trimSpace(domain);
  if (d.starts_with("https://")) d.erase(0, 8);
  if (d.starts_with("http://")) d.erase(0, 7);
  if (d.ends_with('/')) d.pop_back();
  return "https://" + d;
}

void runTunnel(uint64_t gen) {
  killPidFileProgram();
  while (tunAlive(gen) && runOnce(gen)) {
  }
}

}  // namespace kr
