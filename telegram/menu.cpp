// Menu buttons and command lists: the default for every chat, and for a linked staff chat the
// CRM web-app button with the staff commands.
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/store.h"
#include "core/work_pool.h"
#include "telegram/bot.h"
#include "telegram/tg_client.h"

namespace kr {
namespace {

json command(const char* name, const char* description) {
  return {{"command", name}, {"description", description}};
}

void setMenuButton(json params) {
  TgResult r = tgCall("setChatMenuButton", params);
  if (!r.ok) logLine("telegram setChatMenuButton: " + r.error);
}

// Menu changes reach Telegram one after another on one task of their own, so that neither a
// request, the tunnel nor the bot's loop waits for the Bot API. Joined at quit.
WorkPool& menuTasks() {
  static WorkPool tasks(1, 256);
  return tasks;
}

void later(std::function<void()> job) {
  if (!menuTasks().submit(std::move(job)))
    logLine("telegram: слишком много изменений меню, одно пропущено");
}

}  // namespace

void setStaffMenu(int64_t chat, bool staffChat, bool admin) {
  if (chat == 0) return;
  std::string app = appURL();
  json button = {{"type", "commands"}};
  if (staffChat && !app.empty()) {
    button = {{"type", "web_app"}, {"text", "CRM"}, {"web_app", {{"url", app}}}};
  }
  setMenuButton({{"chat_id", chat}, {"menu_button", button}});
  json scope = {{"type", "chat"}, {"chat_id", chat}};
  if (!staffChat) {
    tgCall("deleteMyCommands", {{"scope", scope}});
    return;
  }
  json commands =
      json::array({command("start", "Открыть CRM"), command("today", "Что сделать сегодня"),
                   command("kpi", "Мой KPI за месяц")});
  if (admin) commands.push_back(command("backup", "Резервная копия базы"));
  tgCall("setMyCommands", {{"commands", commands}, {"scope", scope}});
}

void setStaffMenuLater(int64_t chat, bool staffChat, bool admin) {
  if (chat == 0) return;
  later([=] { setStaffMenu(chat, staffChat, admin); });
}

void resetStaffMenuLater(int64_t chat) {
  setStaffMenuLater(chat, false, false);
}

void updateMenuButton() {
  setMenuButton({{"menu_button", {{"type", "commands"}}}});
  std::vector<std::pair<int64_t, bool>> chats;
  {
    MutexLock lock(store().mu);
    for (const User& u : store().staff.users) {
      if (u.tgId != 0) chats.emplace_back(u.tgId, u.role == kRoleAdmin);
    }
  }
  for (const auto& [chat, admin] : chats) setStaffMenuLater(chat, true, admin);
}

void updateMenuButtonLater() {
  later(updateMenuButton);
}

void stopMenuChanges() {
  menuTasks().stop(Queued::drop);
}

}  // namespace kr
