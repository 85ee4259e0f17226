#include "telegram/bot_state.h"
#include "core/settings.h"

#include <cstdlib>

namespace kr {

std::mutex botMu;

namespace {
// State below is guarded by botMu.
std::string token;
std::string username;
std::string lastError;
uint64_t generation = 0;
std::string base = Settings{}.tgApi;  // KR_TG_API is taken when a bot starts
}  // namespace

std::string botToken() {
  std::lock_guard<std::mutex> lock(botMu);
  return token;
}

std::string botUsername() {
  std::lock_guard<std::mutex> lock(botMu);
  return username;
}

BotStatus botState() {
  std::lock_guard<std::mutex> lock(botMu);
  return {username, lastError};
}

uint64_t botGeneration() {
  std::lock_guard<std::mutex> lock(botMu);
  return generation;
}

std::string BotTarget::url(std::string_view method) const {
  return base + "/bot" + token + "/" + std::string(method);
}

BotTarget botTarget() {
  std::lock_guard<std::mutex> lock(botMu);
  return {base, token};
}

uint64_t beginBot(const std::string& t) {
  std::string api = settings().tgApi;
  std::lock_guard<std::mutex> lock(botMu);
  base = api;
  generation++;
  token = t;
  lastError.clear();
  return generation;
}

void setBotConnected(uint64_t g, const std::string& name) {
  std::lock_guard<std::mutex> lock(botMu);
  if (g != generation) return;
  username = name;
  lastError.clear();
}

void setBotError(uint64_t g, const std::string& message) {
  std::lock_guard<std::mutex> lock(botMu);
  if (g != generation) return;
  lastError = message;
}

void endBot() {
  std::lock_guard<std::mutex> lock(botMu);
  generation++;
  token.clear();
  username.clear();
  lastError.clear();
}

std::string maskToken(std::string_view text, std::string_view tok) {
  std::string out(text);
  if (tok.empty()) return out;
  for (size_t at = out.find(tok); at != std::string::npos; at = out.find(tok, at + 3)) {
    out.replace(at, tok.size(), "***");
  }
  return out;
}

}  // namespace kr
