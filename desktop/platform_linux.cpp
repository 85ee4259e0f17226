// Linux stand-ins for the Windows facilities of the desktop program.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/platform.h"

extern char** environ;

namespace kr {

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
  return rc == 0;
}

void openWindow(const std::string& url) {
  std::printf("Kalmorin CRM: %s\n", url.c_str());
  std::fflush(stdout);
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if (!(x && *x) && !(wl && *wl)) return;
  for (const char* browser : {"chromium", "google-chrome", "microsoft-edge"}) {
    std::string path = std::string("/usr/bin/") + browser;
    if (::access(path.c_str(), X_OK) == 0 && startDetached({path, "--app=" + url})) return;
  }
  startDetached({"xdg-open", url});
}

}  // namespace kr
