// The interface window's browser profile and arguments, the same on every platform.
#include "core/files.h"
#include "desktop/platform.h"

namespace kr {

std::string windowProfile(const std::string& cacheBase, bool chrome) {
  // A profile of its own keeps the window apart from the user's browser, and lets
  // closeAppWindows find its processes by this folder name.
  std::string out = pathText(fsPath(cacheBase) / "Laventa" / "window");
  if (chrome) out += "-chrome";
  return out;
}

std::vector<std::string> windowArgs(const std::string& url, const std::string& profile) {
  return {
      "--app=" + url,   "--start-maximized",          "--user-data-dir=" + profile,
      "--no-first-run", "--no-default-browser-check", "--autoplay-policy=no-user-gesture-required"};
}

}  // namespace kr
