// The bot runtime: connecting with a token, the update loop, staff linking and the staff
// commands, and the per-chat menus of staff chats.
#pragma once

#include <cstdint>
#include <string>

#include "core/store.h"
#include "core/users.h"
#include "telegram/bot_state.h"
#include "telegram/update.h"

namespace kr {

// "@username" when the sender has one, else the first name.
std::string displayName(const TgFrom& from);

// Starts the bot with this token in a task of its own, replacing a running one without waiting
// for it: connects (retrying getMe every 30 s), starts the scheduler and polls for updates until
// stopped. An empty token only logs that no bot is configured. Safe under the store lock.
void startBot(const std::string& token) EXCLUDES(botState().mu);
// Ends the bot (endBot) and asks its tasks to stop, waking the long poll; returns at once.
void stopBot() EXCLUDES(botState().schedulerMu, botState().mu);
// stopBot, then waits for the bot's tasks to end. No lock held.
void joinBot() EXCLUDES(botState().schedulerMu, botState().mu);

// One private text message (text trimmed): client deep links, staff linking, staff commands,
// or the client side for everyone else.
void handleMessage(int64_t chat, const std::string& name, const std::string& text,
                   const TgFrom& from);

// The default menu button, then (on the menu task) the menus of all linked staff.
void updateMenuButton();
// updateMenuButton on the menu task, which runs menu changes one after another.
void updateMenuButtonLater();
// At quit, after cancelTelegramCalls: drops the queued menu changes and joins the menu task.
void stopMenuChanges();
// Menu button and command list of one chat; chat 0 does nothing.
void setStaffMenu(int64_t chat, bool staffChat, bool admin);
// setStaffMenu on the menu task.
void setStaffMenuLater(int64_t chat, bool staffChat, bool admin);
// setStaffMenuLater(chat, false, false), for an unlinked or deleted account.
void resetStaffMenuLater(int64_t chat);

// The free-text client search.
std::string searchText(const User& user, const std::string& text) REQUIRES(store().mu);

// The whole clients list as JSON with one blank per level, and its size.
std::string backupJSON(size_t* count) REQUIRES(store().mu);

}  // namespace kr
