// Menu buttons and command lists: the default for every chat, and for a linked staff chat the
// CRM web-app button with the staff commands.
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/store.h"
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

void resetStaffMenuLater(int64_t chat) {
  if (chat == 0) return;
  std::thread([chat] { setStaffMenu(chat, false, false); }).detach();
}

void updateMenuButton() {
  setMenuButton({{"menu_button", {{"type", "commands"}}}});
  std::thread([] {
    std::vector<std::pair<int64_t, bool>> chats;
    {
      std::lock_guard<std::mutex> lock(storeMu);
      for (const User& u : staff.Users) {
        if (u.TgID != 0) chats.emplace_back(u.TgID, u.Role == kRoleAdmin);
      }
    }
    for (const auto& [chat, admin] : chats) setStaffMenu(chat, true, admin);
  }).detach();
}

}  // namespace kr
