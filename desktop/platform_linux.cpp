// Linux stand-ins for the Windows facilities of the desktop program: no tray icon, the app
// window in Chromium or Chrome, xdg-open for folders and links, an XDG autostart entry, and
// no firewall to manage.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/datadir.h"
#include "core/env.h"
#include "core/files.h"
#include "core/locking.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/text.h"
#include "desktop/line_reader.h"
#include "desktop/platform.h"

extern char** environ;

namespace kr {
namespace {

namespace fs = std::filesystem;

// The full path of a program found on PATH, or "".
std::string findOnPath(const std::string& name) {
  std::string path = env("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    if (dir.empty()) continue;
    std::string full = dir + "/" + name;
    if (::access(full.c_str(), X_OK) == 0 && !fs::is_directory(full)) return full;
  }
  return "";
}

// Without a graphical session no window can open; xdg-open would fall back to a text browser
// in the terminal of a headless start.
bool hasDisplay() {
  return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

std::string cacheBase() {
  std::string xdg = env("XDG_CACHE_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = env("HOME");
  if (!home.empty()) return home + "/.cache";
  std::error_code ec;
  return fs::temp_directory_path(ec).string();
}

std::string autostartFile() {
  return settings().configHome + "/autostart/kalmorin-crm.desktop";
}

// The Exec value: the path in double quotes with the characters special inside them escaped,
// then the desktop-entry escaping of backslashes and field codes.
std::string execLine(const std::string& exe, bool agent) {
  std::string quoted = "\"";
  for (char c : exe) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  if (!agent) quoted += " --background";
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

// The command line of a process, its NUL separators as spaces; "" when unreadable.
std::string commandLine(const std::string& pid) {
  std::string text;
  if (!readFile("/proc/" + pid + "/cmdline", &text)) return "";
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

}  // namespace

struct Proc {
  pid_t pid = 0;
  int out = -1;  // read end of the output pipe
  LineReader lines;
  // Guards `reaped`: once the exit is collected the id may name another process, so the kill
  // and the collection never overlap.
  Mutex mu;
  bool reaped GUARDED_BY(mu) = false;
  ~Proc() {
    if (out >= 0) ::close(out);
  }
};

std::shared_ptr<Proc> startPiped(const std::vector<std::string>& argv, std::string* err) {
  if (argv.empty()) {
    *err = "no program";
    return nullptr;
  }
  int fds[2];
  // Close-on-exec, so that no other program started meanwhile keeps the pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *err = std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  // Our listening sockets stay ours: a program outliving us must not hold the ports.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that a kill also reaches the programs it started.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, deflt;
  sigemptyset(&none);
  sigemptyset(&deflt);
  sigaddset(&deflt, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &deflt);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    *err = std::strerror(rc);
    return nullptr;
  }
  auto p = std::make_shared<Proc>();
  p->pid = pid;
  p->out = fds[0];
  return p;
}

int64_t procId(const Proc& p) {
  return p.pid;
}

bool readLine(Proc& p, std::string* line) {
  return p.lines.next(
      [&](char* buf, size_t size) -> size_t {
        for (;;) {
          ssize_t n = p.out < 0 ? 0 : ::read(p.out, buf, size);
          if (n < 0 && errno == EINTR) continue;
          return n > 0 ? static_cast<size_t>(n) : 0;
        }
      },
      line);
}

void waitProc(Proc& p) {
  // Waits without collecting the exit, so that a kill racing with it still names our child.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  MutexLock lock(p.mu);
  if (p.reaped) return;
  ::waitpid(p.pid, nullptr, 0);
  p.reaped = true;
}

void killProc(Proc& p) {
  MutexLock lock(p.mu);
  if (p.reaped) return;
  ::kill(-p.pid, SIGKILL);
  ::kill(p.pid, SIGKILL);
}

void killLeftover(int64_t pid, const std::string& program) {
  if (pid <= 0 || pid == ::getpid()) return;
  std::string cmd = commandLine(std::to_string(pid));
  // A restarted computer may have given the id to an unrelated program.
  if (program.empty() || cmd.find(program) == std::string::npos) return;
  pid_t id = static_cast<pid_t>(pid);
  if (::getpgid(id) == id) ::kill(-id, SIGKILL);
  ::kill(id, SIGKILL);
}

void startTray() {}
bool trayActive() {
  return false;
}
void trayNotifyHidden() {}
void trayRemove() {}

namespace {

// Started programs whose exit status is still to be collected, so that finished ones do not
// stay behind as zombies; the reaper looks every second while there are any.
Mutex reapMu;
std::vector<pid_t> unreaped GUARDED_BY(reapMu);
Task reaper;

void reapLoop(TaskRun& run) {
  do {
    MutexLock lock(reapMu);
    std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    if (unreaped.empty()) return;
  } while (run.sleepFor(std::chrono::seconds(1)));
}

void reapLater(pid_t pid) {
  MutexLock lock(reapMu);
  unreaped.push_back(pid);
  if (unreaped.size() == 1) reaper.start(reapLoop);
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  reapLater(pid);
  return true;
}

void stopPlatform() {
  reaper.stop();
}

void openWindow(const std::string& url) {
  std::printf("Kalmorin CRM: %s\n", url.c_str());
  std::fflush(stdout);
  if (!hasDisplay()) return;
  for (const char* browser : {"chromium", "google-chrome", "microsoft-edge"}) {
    std::string path = findOnPath(browser);
    if (path.empty()) continue;
    std::vector<std::string> argv{path};
    for (std::string& a :
         windowArgs(url, windowProfile(cacheBase(), browser == std::string("google-chrome")))) {
      argv.push_back(std::move(a));
    }
    startDetached(argv);
    return;
  }
  startDetached({"xdg-open", url});
}

void closeAppWindows() {
  const std::string marker = toLower("Laventa/window");
  const std::string self = std::to_string(::getpid());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent* e = ::readdir(proc)) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (pid == self) continue;
    if (toLower(commandLine(pid)).find(marker) == std::string::npos) continue;
    ::kill(std::stoi(pid), SIGKILL);
  }
  ::closedir(proc);
}

void setAutostart(bool on, bool agent) {
  std::string file = autostartFile();
  std::error_code ec;
  if (!on) {
    fs::remove(file, ec);
    return;
  }
  fs::create_directories(fs::path(file).parent_path(), ec);
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=CRM Kalmorin\n"
      "Exec=" +
      execLine(exePath(), agent) +
      "\n"
      "X-GNOME-Autostart-enabled=true\n";
  logIfFailed(writeAtomic(file, entry, 0644), "Автозапуск не записан");
}

bool getAutostart() {
  std::error_code ec;
  return fs::exists(autostartFile(), ec);
}

// No firewall is managed on Linux: the office network reaches the ports as the system allows.
void ensureFirewall() {}
bool firewallOK() {
  return true;
}

void openFolder(const std::string& path) {
  startDetached({"xdg-open", path});
}
void openLink(const std::string& link) {
  startDetached({"xdg-open", link});
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string exePath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "" : exe.string();
}

}  // namespace kr

#endif  // !_WIN32
