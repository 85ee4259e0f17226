// The one bot of this process: its token, user name, last connection error and generation,
// and the Bot API base address its requests go to.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kr {

// Guards the bot state below. Innermost lock: take no other lock while holding it, and never
// hold it across a request.
extern std::mutex botMu;

// What the settings screens show.
struct BotStatus {
  std::string username;   // "" until connected
  std::string lastError;  // Russian text of the last failed connection attempt
};

// The token in use; "" while no bot runs.
std::string botToken();
// The bot's user name from getMe; non-empty exactly while a bot is connected.
std::string botUsername();
BotStatus botState();
// The current generation; a bot loop started with another value has to end.
uint64_t botGeneration();
// Where a request goes: base address + "/bot" + token + "/" + method.
struct BotTarget {
  std::string base;   // as of the last start, without a trailing "/"
  std::string token;  // "" while no bot runs
  std::string url(std::string_view method) const;
};
// Both read under one hold of botMu.
BotTarget botTarget();

// A start: KR_TG_API (one trailing "/" dropped) or Telegram's address becomes the base address,
// the generation is raised, the token stored and the last error emptied. Returns the new
// generation.
uint64_t beginBot(const std::string& token);
// Records the outcome of one getMe of generation g; ignored when the generation moved on.
void setBotConnected(uint64_t g, const std::string& username);
void setBotError(uint64_t g, const std::string& message);
// Generation + 1; token, user name and last error emptied. Requests under way finish; stopBot
// (bot.h) also ends the bot's tasks.
void endBot();

// Every occurrence of the token replaced by "***".
std::string maskToken(std::string_view text, std::string_view token);

// The form of a bot token shown in the "not a token" message.
inline constexpr const char* kBotTokenSample = "1234567890:ABC…";

}  // namespace kr
