/*
 * Answers two requests under the store lock: the bot's name with the number of subscribed clients,
 * and one client's personal link, whose code is made on the first request and kept in the client
 * record. Both need the bot's user name, so botUsername takes the bot's lock inside the store's.
 */
#include "server/subs_api.h"

#include "core/client.h"
#include "core/crypto.h"
#include "core/json_fields.h"
#include "core/store.h"
#include "server/reply.h"
#include "server/staff_api.h"
#include "server/store_reply.h"
#include "telegram/bot_state.h"
#include "telegram/subscribers.h"

namespace kr {

void handleTgInfo(Call& call) REQUIRES(store().mu) {
  std::string bot = botUsername();
  int64_t subs = 0;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (list.holds(i, kSubscribedFragment) && isSubscribed(list[i])) subs++;
  }
  json reply = {{"bot", bot}, {"subs", subs}};
  // While no bot is connected, subLink is left out and bot is an empty string.
  if (!bot.empty()) reply["subLink"] = botStartLink(bot, "sub");
  writeJSON(call.res, reply);
}

void handleClientTgLink(Call& call) REQUIRES(store().mu) {
  long i = store().findClient(call.param("id"));
  if (i < 0) return jsonError(call.res, 404, "Клиент не найден");
  std::string bot = botUsername();
  if (bot.empty()) {
    return jsonError(call.res, 400,
                     "Telegram-бот не подключён. Руководитель подключает его в «Настройках»");
  }
  // A copy, since it is edited here and still read after commit has let go of the store lock.
  json c = store().clients()[i];
  if (textAt(c, "tgCode").empty()) {
    // Given once and kept: links already handed out must keep working.
    c["tgCode"] = randHex(5);
    store().replaceClient(static_cast<size_t>(i), c);
    c = store().clients()[i];  // with its version; the list may move during the write
    if (!commit(call)) return;
  }
  // Reached with or without a write: a client that already has a code gets the same link again and
  // nothing is saved.
  writeJSON(call.res, json{{"rev", store().rev},
                           {"link", botStartLink(bot, "c_" + textAt(c, "tgCode"))},
                           {"client", c}});
}

}  // namespace kr
