// The one executable: desktop program, main computer or cloud server, chosen at start.
#include "core/settings.h"
#include "desktop/startup.h"
#include "telegram/bot_notices.h"

int main(int argc, char** argv) {
  kr::installSettings(kr::settingsFromEnvironment());
  // What the store, settings and lead sources announce reaches the staff through the bot.
  static kr::BotNotices notices;
  kr::setNotices(&notices);
  return kr::runMain(argc, argv);
}
