// Linux stand-ins for the Windows facilities of the desktop program: no tray icon, the app
// window in Chromium or Chrome, xdg-open for folders and links, an XDG autostart entry, and
// no firewall to manage.
#ifndef _WIN32

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop/platform.h"
#include "server/datadir.h"
#include "server/files.h"
#include "server/text.h"

extern char** environ;

namespace kr {
namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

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
  return userConfigFolder() + "/autostart/kalmorin-crm.desktop";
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

void startTray() {}
bool trayActive() {
  return false;
}
void trayNotifyHidden() {}
void trayRemove() {}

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
  // Collects the exit status so that finished programs do not stay behind as zombies.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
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
  writeAtomic(file, entry, 0644);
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
