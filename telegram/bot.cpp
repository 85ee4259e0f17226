// Connecting the bot and the update loop: getMe until it answers, then long polls whose updates
// are handled one at a time in this task, until the bot generation moves on.
#include "telegram/bot.h"

#include <chrono>
#include <thread>

#include "core/log.h"
#include "core/text.h"
#include "telegram/bot_state.h"
#include "telegram/client_chat.h"
#include "telegram/scheduler.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

constexpr int kRetrySec = 30;
constexpr int kPollSec = 25;
constexpr int kPollErrorWaitSec = 5;

// The settings screens' text for a failed getMe (token already masked): Telegram answers a
// wrong token with 401, or 404 for a token that is not a bot's address at all.
std::string connectMessage(const TgResult& r) {
  if (r.ok) return "Нет связи с Telegram: decoding getMe result: no username";
  if (r.errorCode == 401 || r.errorCode == 404) return "Неверный токен бота";
  if (r.refusal == TgRefusal::unreachable) {
    return "Нет связи с Telegram — проверьте интернет на сервере";
  }
  return "Нет связи с Telegram: " + r.error;
}

bool sameGeneration(uint64_t g) {
  return botGeneration() == g;
}

// getMe until it succeeds; false when the generation moved on first.
bool connect(uint64_t g) {
  for (;;) {
    TgResult r = tgCall("getMe", json::object());
    if (r.ok && r.result.is_object() && r.result.contains("username") &&
        r.result["username"].is_string()) {
      std::string name = r.result["username"];
      setBotConnected(g, name);
      logLine("Telegram-бот подключён: @" + name);
      return sameGeneration(g);
    }
    std::string msg = connectMessage(r);
    setBotError(g, msg);
    logLine("Telegram getMe: " + msg + " — повтор через 30 с");
    for (int i = 0; i < kRetrySec; i++) {
      if (!sameGeneration(g)) return false;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!sameGeneration(g)) return false;
  }
}

void handleUpdate(const TgUpdate& u) {
  const tgFrom& f = u.from;
  switch (u.kind) {
    case TgUpdate::Kind::callback:
      return handleCallback(u.callbackId, f.ID, f.Username, f.FirstName, f.LastName, u.data);
    case TgUpdate::Kind::contact:
      return handleContact(f.ID, f.Username, f.FirstName, f.LastName, u.phone, u.firstName,
                           u.lastName, u.contactUserId);
    case TgUpdate::Kind::message:
      return handleMessage(f.ID, displayName(f), u.text, f);
    case TgUpdate::Kind::ignored:
      return;
  }
}

void poll(uint64_t g) {
  int64_t offset = 0;
  while (sameGeneration(g)) {
    json params = {{"offset", offset},
                   {"timeout", kPollSec},
                   {"allowed_updates", {"message", "callback_query"}}};
    TgResult r = tgCall("getUpdates", params);
    if (!sameGeneration(g)) return;
    if (r.ok && !r.result.is_array()) {
      r = TgResult::fail("decoding getUpdates result: not an array");
    }
    if (!r.ok) {
      logLine("telegram getUpdates: " + r.error);
      std::this_thread::sleep_for(std::chrono::seconds(kPollErrorWaitSec));
      continue;
    }
    for (const json& u : r.result) {
      if (!u.is_object()) continue;
      TgUpdate up = readUpdate(u);
      handleUpdate(up);
      offset = up.updateId + 1;
    }
  }
}

}  // namespace

std::string displayName(const tgFrom& from) {
  return from.Username.empty() ? from.FirstName : "@" + from.Username;
}

void startBot(const std::string& token) {
  if (token.empty()) {
    logLine("Telegram-бот не настроен (нет токена)");
    return;
  }
  uint64_t g = beginBot(token);
  if (!connect(g)) return;
  json commands =
      json::array({{{"command", "start"}, {"description", "Подписаться на горящие туры"}},
                   {{"command", "stop"}, {"description", "Отписаться от рассылки"}}});
  tgCall("setMyCommands", {{"commands", commands}});
  updateMenuButton();
  std::thread([g] { scheduler(g); }).detach();
  poll(g);
}

}  // namespace kr
