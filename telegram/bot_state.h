// The one bot of this process: its token, user name, last connection error and generation, the
// Bot API base address its requests go to, and its update loop and scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/in_use.h"
#include "core/locking.h"
#include "core/task.h"

namespace kr {

class BotState {
 public:
  BotState();

  // Guards the bot state below. Innermost lock: take no other lock while holding it, and never
  // hold it across a request.
  Mutex mu;
  std::string token GUARDED_BY(mu);      // "" while no bot runs
  std::string username GUARDED_BY(mu);   // from getMe; "" until connected
  std::string lastError GUARDED_BY(mu);  // of the last failed connection attempt
  uint64_t generation GUARDED_BY(mu) = 0;
  std::string base GUARDED_BY(mu);  // KR_TG_API is taken when a bot starts

  // Makes a loop's check of its generation and its start of the scheduler one step, so a
  // replaced loop cannot start its scheduler after the new one's. Taken before `mu`.
  Mutex schedulerMu;
  Task scheduler GUARDED_BY(schedulerMu);
  // The update loop; it is what starts a scheduler.
  Task loop;
};

// The bot of the running program: the one an InUse<BotState> made current, else the process's
// own.
BotState& botState();

// What the settings screens show.
struct BotStatus {
  std::string username;   // "" until connected
  std::string lastError;  // Russian text of the last failed connection attempt
};

// The token in use; "" while no bot runs.
std::string botToken() EXCLUDES(botState().mu);
// The bot's user name from getMe; non-empty exactly while a bot is connected.
std::string botUsername() EXCLUDES(botState().mu);
BotStatus botStatus() EXCLUDES(botState().mu);
// The current generation; a bot loop started with another value has to end.
uint64_t botGeneration() EXCLUDES(botState().mu);
// Where a request goes: base address + "/bot" + token + "/" + method.
struct BotTarget {
  std::string base;   // as of the last start, without a trailing "/"
  std::string token;  // "" while no bot runs
  std::string url(std::string_view method) const;
};
// Both read under one hold of the bot's lock.
BotTarget botTarget() EXCLUDES(botState().mu);

// A start: KR_TG_API (one trailing "/" dropped) or Telegram's address becomes the base address,
// the generation is raised, the token stored and the last error emptied. Returns the new
// generation.
uint64_t beginBot(const std::string& token) EXCLUDES(botState().mu);
// Records the outcome of one getMe of generation g; ignored when the generation moved on.
void setBotConnected(uint64_t g, const std::string& username) EXCLUDES(botState().mu);
void setBotError(uint64_t g, const std::string& message) EXCLUDES(botState().mu);
// Generation + 1; token, user name and last error emptied. Requests under way finish; stopBot
// (bot.h) also ends the bot's tasks.
void endBot() EXCLUDES(botState().mu);

// Every occurrence of the token replaced by "***".
std::string maskToken(std::string_view text, std::string_view token);

// The form of a bot token shown in the "not a token" message.
inline constexpr const char* kBotTokenSample = "1234567890:ABC…";

}  // namespace kr
