// The program: the objects that hold its state, made current for its run, and the run itself:
// the cloud server and its admin command, or the desktop program.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "core/in_use.h"
#include "core/store.h"
#include "desktop/offline_store.h"
#include "leads/meta.h"
#include "leads/site.h"
#include "telegram/bot_notices.h"
#include "telegram/bot_state.h"
#include "telegram/broadcast.h"

namespace kr {

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // `args` without the program's name. Every task the run started has ended when it returns.
  int run(const std::vector<std::string>& args);

 private:
  // Each is current while the application lives: store(), runConfig(), offCopy(), metaSource(),
  // siteSource(), botState() and mailings() return these.
  Owned<Store> store_;
  Owned<RunConfig> config_;
  Owned<OfflineCopy> offline_;
  Owned<MetaSource> meta_;
  Owned<SiteSource> site_;
  Owned<BotState> bot_;
  Owned<Mailings> mailings_;
  // What the store, settings and lead sources announce reaches the staff through the bot.
  BotNotices notices_;
};

// The two runs (cloud_run.cpp, desktop_run.cpp).
// `serve`, `admin NAME… [PASSWORD]` or `backup FOLDER`; args[0] is the command.
int cloudRun(const std::vector<std::string>& args);
// The desktop program; `background` when started with the user's session (no window).
int desktopRun(bool background);

}  // namespace kr
