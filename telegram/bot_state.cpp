/*
 * Keeps the bot's token, name, last error and generation behind one mutex, held only for short
 * reads and updates. beginBot and endBot raise the generation; a loop hands the number it got from
 * beginBot to setBotConnected and setBotError, so a late result of a replaced loop is dropped.
 */
#include "telegram/bot_state.h"
#include "core/settings.h"

#include <cstdlib>

namespace kr {

BotState::BotState() : base(Settings{}.tgApi) {}

BotState& botState() {
  return InUse<BotState>::current();
}

std::string botToken() {
  MutexLock lock(botState().mu);
  return botState().token;
}

std::string botUsername() {
  MutexLock lock(botState().mu);
  return botState().username;
}

BotStatus botStatus() {
  MutexLock lock(botState().mu);
  return {botState().username, botState().lastError};
}

uint64_t botGeneration() {
  MutexLock lock(botState().mu);
  return botState().generation;
}

std::string BotTarget::url(std::string_view method) const {
  return base + "/bot" + token + "/" + std::string(method);
}

BotTarget botTarget() {
  MutexLock lock(botState().mu);
  return {botState().base, botState().token};
}

uint64_t beginBot(const std::string& t) {
  // Fetched before locking: mu is the innermost lock, so nothing that might lock is called under
  // it.
  std::string api = settings().tgApi;
  MutexLock lock(botState().mu);
  botState().base = api;
  botState().generation++;
  botState().token = t;
  botState().lastError.clear();
  return botState().generation;
}

void setBotConnected(uint64_t g, const std::string& name) {
  MutexLock lock(botState().mu);
  if (g != botState().generation) return;
  botState().username = name;
  botState().lastError.clear();
}

void setBotError(uint64_t g, const std::string& message) {
  MutexLock lock(botState().mu);
  if (g != botState().generation) return;
  botState().lastError = message;
}

void endBot() {
  MutexLock lock(botState().mu);
  botState().generation++;
  botState().token.clear();
  botState().username.clear();
  botState().lastError.clear();
}

std::string maskToken(std::string_view text, std::string_view tok) {
  std::string out(text);
  // An empty token is found at every position, so without this return the loop would insert
  // asterisks forever.
  if (tok.empty()) return out;
  // The search goes on behind the three asterisks just written. With the token "ab", "xaby"
  // becomes "x***y" and the next search starts at index 4.
  for (size_t at = out.find(tok); at != std::string::npos; at = out.find(tok, at + 3)) {
    out.replace(at, tok.size(), "***");
  }
  return out;
}

}  // namespace kr
