// Private messages to the bot: client deep links, linking a staff member's Telegram through an
// invitation code, and the staff commands with the client search.
#include <optional>

#include "core/log.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "telegram/bot.h"
#include "telegram/client_chat.h"
#include "telegram/digest.h"
#include "telegram/kpi.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

constexpr std::string_view kStartPrefix = "/start ";

void linkStaff(int64_t chat, const std::string& name, const std::string& code) {
  std::string linked;  // the account's name when the code was good
  bool unsaved = false;
  {
    MutexLock lock(store().mu);
    auto link = store().staff.links.find(code);
    int64_t nowSec = nowMs() / 1000;
    User* u = link != store().staff.links.end() && nowSec < link->second.exp
                  ? findUser(link->second.userId)
                  : nullptr;
    if (u) {
      StaffChange change;
      int64_t oldChat = u->tgId;
      for (User& other : store().staff.users) {
        if (other.tgId == chat) {
          other.tgId = 0;
          other.tgName.clear();
        }
      }
      u->tgId = chat;
      u->tgName = name;
      bool admin = u->role == kRoleAdmin;
      std::string userName = u->name;
      store().staff.links.erase(link);
      if (Status st = change.save(); !st.isOk()) {
        logIfFailed(st, "Файл сотрудников не записан");
        unsaved = true;
      } else {
        if (oldChat != 0 && oldChat != chat) resetStaffMenuLater(oldChat);
        setStaffMenuLater(chat, true, admin);
        linked = userName;
      }
    }
  }
  if (unsaved) {
    sendText(chat,
             "⚠️ Не удалось сохранить привязку на сервере. "
             "Попробуйте ещё раз позже.");
    return;
  }
  if (linked.empty()) {
    sendText(chat,
             "⚠️ Ссылка-приглашение устарела или уже "
             "использована. "
             "Попросите "
             "руководителя "
             "прислать новую.");
    return;
  }
  sendText(chat,
           "✅ Готово, <b>" + html(linked) +
               "</b>!\nВаш Telegram привязан к <b>CRM Kalmorin</b>.\n\nКаждое утро я буду "
               "присылать, кому перезвонить и кто вернулся из поездки.\nЧтобы найти клиента, "
               "просто напишите имя, телефон или #хештег.",
           openButton());
}

void sendBackup(int64_t chat) {
  size_t count = 0;
  std::string bytes;
  {
    MutexLock lock(store().mu);
    bytes = backupJSON(&count);
  }
  std::string caption =
      "💾 Резервная копия CRM Kalmorin: " + std::to_string(count) + " " +
      std::string(plural(static_cast<int64_t>(count), "клиент", "клиента", "клиентов")) + ".";
  TgResult r = sendDocument(chat, "Kalmorin-копия-" + today() + ".json", bytes, caption);
  if (!r.ok) sendText(chat, "Не удалось отправить копию: " + html(r.error));
}

// The reply to a staff member's text; "" for /backup, which answers with a document.
std::string staffReply(const User& u, const std::string& text) REQUIRES(store().mu) {
  if (text == "/start") {
    return "👋 Здравствуйте, <b>" + html(u.name) +
           "</b>!\n\nНажмите «Открыть CRM», чтобы работать с клиентами.\n/today — что сделать "
           "сегодня\n/kpi — мой KPI за месяц\nИли напишите имя, телефон или #хештег — найду "
           "клиента.";
  }
  if (text == "/today") return digestFor(u, true);
  if (text == "/kpi") return kpiFor(u);
  if (text == "/backup" && u.role == kRoleAdmin) return "";
  if (text.starts_with("/")) {
    return "Не знаю такую команду. Есть /today и /kpi, или просто напишите имя клиента.";
  }
  return searchText(u, text);
}

}  // namespace

std::string backupJSON(size_t* count) {
  // The array indented by one space, built a card at a time rather than as one tree: each
  // card's own indented form moved in by one level (a line break inside a text is escaped).
  const ClientList& list = store().clients();
  *count = list.size();
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < list.size(); i++) {
    std::string card = list[i].dump(1, ' ', false, json::error_handler_t::replace);
    out += ' ';
    for (char ch : card) {
      out += ch;
      if (ch == '\n') out += ' ';
    }
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  return out + "]";
}

void handleMessage(int64_t chat, const std::string& name, const std::string& text,
                   const TgFrom& from) {
  if (text == "/start sub" || text.starts_with("/start c_")) {
    clientStart(from.id, from.username, from.firstName, from.lastName,
                text.substr(kStartPrefix.size()));
    return;
  }
  if (text.starts_with(kStartPrefix)) {
    linkStaff(chat, name, trimSpace(text.substr(kStartPrefix.size())));
    return;
  }
  std::optional<std::string> reply;  // none: the sender is not linked staff
  {
    MutexLock lock(store().mu);
    const User* found = nullptr;
    for (const User& u : store().staff.users) {
      if (u.tgId == chat) found = &u;  // the last one when several match
    }
    if (found) reply = staffReply(*found, text);
  }
  if (!reply) return clientMessage(from.id, from.username, from.firstName, from.lastName, text);
  if (reply->empty()) return sendBackup(chat);
  sendText(chat, *reply, openButton());
}

}  // namespace kr
