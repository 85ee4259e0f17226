/*
 * Hooks the notices up for the object's lifetime and sends serve, admin or backup to cloudRun,
 * anything else to desktopRun.
 */
#include "app/app.h"

namespace kr {

App::App() {
  setNotices(&notices_);
}

App::~App() {
  setNotices(nullptr);
}

int App::run(const std::vector<std::string>& args) {
  bool cloud = !args.empty() && (args[0] == "serve" || args[0] == "admin" || args[0] == "backup");
  if (cloud) return cloudRun(args);
  return desktopRun(!args.empty() && args[0] == "--background");
}

}  // namespace kr
