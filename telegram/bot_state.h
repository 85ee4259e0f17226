// The running bot's state that other subsystems read.
#pragma once

#include <mutex>
#include <string>

namespace kr {

// Guards the bot's token. Innermost lock: take no other lock while holding it.
extern std::mutex botMu;

// The running bot's token; "" when no bot runs.
std::string botToken();
void setBotToken(const std::string& token);
// The connected bot's user name; "" when no bot is connected.
std::string botUsername();
void setBotUsername(const std::string& name);

}  // namespace kr
