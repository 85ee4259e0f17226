/*
 * Passes staff notices on to notifyStaff and, when a bot is connected, queues a menu button update
 * after the public address changes.
 */
#include "telegram/bot_notices.h"

#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/notify.h"

namespace kr {

void BotNotices::staffNotice(const std::string& text, const std::string& except,
                             const std::string& role) {
  notifyStaff(text, except, role);
}

void BotNotices::publicURLChanged() {
  if (!botUsername().empty()) updateMenuButtonLater();
}

}  // namespace kr
