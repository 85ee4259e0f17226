/*
 * Builds one user's morning message in a single pass over the client list, sorting cards into two
 * groups: leads due for a call and buyers back from a trip. The groups become capped sections,
 * followed by an office reminder for agents on working days and the KPI text. An admin gets
 * everybody's clients, others only their own.
 */
#include "telegram/digest.h"

#include <vector>

#include "core/client.h"
#include "core/json_fields.h"
#include "core/store.h"
#include "core/tg_text.h"
#include "telegram/kpi.h"
#include "telegram/notify.h"
#include "telegram/workday.h"

namespace kr {
namespace {

constexpr size_t kListMax = 15;
// What the digest reads of every card, isMine() and agentOf() included.
constexpr std::string_view kDigestKeys[] = {"agent",  "createdBy", "fb",    "leadId",
                                            "name",   "owner",     "phone", "remind",
                                            "status", "to",        "tour",  "wish"};

// `title` must open the <b> that is closed here after the count. The count covers all entries:
// with 17 the heading says 17, 15 are listed and the last line says 2 more.
std::string section(const std::string& title, const std::vector<std::string>& entries) {
  std::string t = "\n" + title + std::to_string(entries.size()) + "</b>\n";
  for (size_t i = 0; i < entries.size() && i < kListMax; i++) t += (i ? "\n" : "") + entries[i];
  if (entries.size() > kListMax) t += "\n…и ещё " + std::to_string(entries.size() - kListMax);
  return t + "\n";
}

}  // namespace

std::string digestFor(const User& user, bool force) {
  std::string day = today();
  bool admin = user.role == kRoleAdmin;
  std::vector<std::string> callBack, returned;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    // Only the listed keys are asked for, so a condition below that needs another field has to add
    // it to kDigestKeys.
    json c = list.pick(i, kDigestKeys);
    std::string status = textAt(c, "status");
    std::string name = html(textAt(c, "name")), phone = html(textAt(c, "phone"));
    std::string remind = textAt(c, "remind");
    // Dates are compared as text, which follows the calendar only for zero-padded, year-first
    // dates. A reminder for today or any earlier day counts, so an overdue one returns daily until
    // the card changes.
    if (status == "new" && !remind.empty() && remind <= day && (admin || isMine(c, user.name))) {
      std::string e = "• <b>" + name + "</b> " + phone;
      std::string wish = textAt(c, "wish");
      if (!wish.empty()) e += "\n   " + html(cut(wish, 80));
      callBack.push_back(e);
    }
    std::string to = textAt(c, "to");
    // The return day itself does not count yet: the client appears from the day after `to`, and
    // drops out once `fb` is filled.
    if (status == "bought" && textAt(c, "fb").empty() && !to.empty() && to < day &&
        (admin || agentOf(c) == user.name)) {
      returned.push_back("• <b>" + name + "</b> " + phone + " — " + html(textAt(c, "tour")) +
                         ", вернулся " + html(dmy(to)));
    }
  }
  if (callBack.empty() && returned.empty() && !force) return "";
  std::string t = "☀️ <b>Доброе утро, " + html(user.name) + "!</b>\n";
  if (!callBack.empty()) t += section("🔔 <b>Перезвонить сегодня: ", callBack);
  if (!returned.empty()) {
    t += section(
        "✈️ <b>Вернулись из поездки — узнайте "
        "впечатления: ",
        returned);
  }
  if (callBack.empty() && returned.empty()) t += "\nНа сегодня напоминаний нет 👌\n";
  if (user.role == kRoleAgent && !isDayOff(day)) {
    t += "\n⏰ Придя в офис, нажмите <b>«Пришёл на работу»</b> в программе на рабочем "
         "компьютере.\n";
  }
  return t + "\n" + kpiFor(user);
}

}  // namespace kr
