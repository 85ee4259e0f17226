// Connecting the bot and the update loop: getMe until it answers, then long polls whose updates
// are handled one at a time in this task, until the bot generation moves on.
#include "telegram/bot.h"

#include <chrono>

#include "core/log.h"
#include "core/task.h"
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

// getMe until it succeeds; false when the generation moved on or the run stopped first.
bool connect(uint64_t g, TaskRun& run) {
  for (;;) {
    TgResult r = tgCall("getMe", json::object(), run.cancelFlag());
    if (run.stopping()) return false;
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
    if (!run.sleepFor(std::chrono::seconds(kRetrySec)) || !sameGeneration(g)) return false;
  }
}

void handleUpdate(const TgUpdate& u) {
  const TgFrom& f = u.from;
  switch (u.kind) {
    case TgUpdate::Kind::callback:
      return handleCallback(u.callbackId, f.id, f.username, f.firstName, f.lastName, u.data);
    case TgUpdate::Kind::contact:
      return handleContact(f.id, f.username, f.firstName, f.lastName, u.phone, u.firstName,
                           u.lastName, u.contactUserId);
    case TgUpdate::Kind::message:
      return handleMessage(f.id, displayName(f), u.text, f);
    case TgUpdate::Kind::ignored:
      return;
  }
}

void poll(uint64_t g, TaskRun& run) {
  int64_t offset = 0;
  while (sameGeneration(g) && !run.stopping()) {
    json params = {{"offset", offset},
                   {"timeout", kPollSec},
                   {"allowed_updates", {"message", "callback_query"}}};
    TgResult r = tgCall("getUpdates", params, run.cancelFlag());
    if (!sameGeneration(g) || run.stopping()) return;
    if (r.ok && !r.result.is_array()) {
      r = TgResult::fail("decoding getUpdates result: not an array");
    }
    if (!r.ok) {
      logLine("telegram getUpdates: " + r.error);
      if (!run.sleepFor(std::chrono::seconds(kPollErrorWaitSec))) return;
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

std::string displayName(const TgFrom& from) {
  return from.username.empty() ? from.firstName : "@" + from.username;
}

namespace {

void runBot(uint64_t g, TaskRun& run) EXCLUDES(botState().schedulerMu) {
  if (!connect(g, run)) return;
  json commands =
      json::array({{{"command", "start"}, {"description", "Подписаться на горящие туры"}},
                   {{"command", "stop"}, {"description", "Отписаться от рассылки"}}});
  tgCall("setMyCommands", {{"commands", commands}});
  updateMenuButton();
  {
    MutexLock lock(botState().schedulerMu);
    if (run.stopping() || !sameGeneration(g)) return;
    botState().scheduler.start([g](TaskRun& r) { scheduler(g, r); });
  }
  poll(g, run);
}

}  // namespace

void startBot(const std::string& token) {
  if (token.empty()) {
    logLine("Telegram-бот не настроен (нет токена)");
    return;
  }
  uint64_t g = beginBot(token);
  botState().loop.start([g](TaskRun& run) { runBot(g, run); });
}

void stopBot() {
  endBot();
  botState().loop.requestStop();
  MutexLock lock(botState().schedulerMu);
  botState().scheduler.requestStop();
}

void joinBot() {
  stopBot();
  // The loop first: it is what starts a scheduler and the only other taker of schedulerMu, so
  // the scheduler can be joined holding it.
  botState().loop.stop();
  MutexLock lock(botState().schedulerMu);
  botState().scheduler.stop();
}

}  // namespace kr
