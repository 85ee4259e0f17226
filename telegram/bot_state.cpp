#include "telegram/bot_state.h"

namespace kr {

std::mutex botMu;

namespace {
std::string token;     // guarded by botMu
std::string username;  // guarded by botMu
}  // namespace

std::string botToken() {
  std::lock_guard<std::mutex> lock(botMu);
  return token;
}

void setBotToken(const std::string& t) {
  std::lock_guard<std::mutex> lock(botMu);
  token = t;
}

std::string botUsername() {
  std::lock_guard<std::mutex> lock(botMu);
  return username;
}

void setBotUsername(const std::string& name) {
  std::lock_guard<std::mutex> lock(botMu);
  username = name;
}

}  // namespace kr
