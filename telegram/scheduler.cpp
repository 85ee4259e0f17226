/*
 * Runs the bot's daily jobs from a loop that wakes every kTick, works out the zone's date and hour
 * and hands them to schedulerTick, which starts a job when its hour has come and the date differs
 * from the remembered one. Both jobs gather their data under the store lock and send after
 * releasing it, so a slow network call does not hold up others who need the store. The memory
 * lasts as long as one loop, while digests are also marked per user in the staff data.
 */
#include "telegram/scheduler.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/store.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "telegram/bot.h"
#include "telegram/bot_state.h"
#include "telegram/digest.h"
#include "telegram/tg_client.h"
#include "telegram/workday.h"

namespace kr {
namespace {

constexpr auto kTick = std::chrono::seconds(30);

void runDigests(const std::string& date) {
  std::vector<std::pair<int64_t, std::string>> out;
  {
    MutexLock lock(store().mu);
    loadWorkdays();
    bool changed = false;
    for (User& u : store().staff.users) {
      // The mark on the user, unlike the loop's memory, still stops a second digest when a new
      // loop starts on the same day.
      if (u.tgId == 0 || u.lastDigest == date) continue;
      // Set before sending: a digest that fails to arrive is not sent twice the same day.
      u.lastDigest = date;
      changed = true;
      std::string text = digestFor(u, u.role == kRoleAgent);
      // A user whose digest is empty stays marked, so no text is composed for them again that day.
      if (!text.empty()) out.emplace_back(u.tgId, std::move(text));
    }
    // The digests still go out: a day's second digest is the lesser harm.
    if (changed) logIfFailed(saveUsers(), "Файл сотрудников не записан");
  }
  json button = openButton();
  for (const auto& [chat, text] : out) sendText(chat, text, button);
}

void runBackup(const std::string& date) {
  size_t count = 0;
  std::string bytes;
  std::vector<int64_t> heads;
  {
    MutexLock lock(store().mu);
    bytes = backupJSON(&count);
    for (const User& u : store().staff.users) {
      if (u.tgId != 0 && u.role == kRoleAdmin) heads.push_back(u.tgId);
    }
  }
  int64_t n = static_cast<int64_t>(count);
  std::string caption = "💾 Резервная копия CRM Kalmorin за " + dmy(date) + ": " +
                        std::to_string(n) + " " +
                        std::string(plural(n, "клиент", "клиента", "клиентов")) +
                        ".\nВосстановить: Настройки → Загрузить копию.";
  for (int64_t chat : heads) {
    TgResult r = sendDocument(chat, "Kalmorin-копия-" + date + ".json", bytes, caption);
    if (!r.ok) logLine("telegram backup: " + r.error);
  }
}

}  // namespace

void schedulerTick(const std::string& date, int hour, SchedulerMemory* memory) {
  // The wide window serves a late start: a loop that begins at 14 sends on its first tick, one
  // that begins at 21 sends none that day.
  if (hour >= 9 && hour <= 20 && date != memory->lastDigest) {
    runDigests(date);
    memory->lastDigest = date;
  }
  if (hour == 21 && date != memory->lastBackup) {
    runBackup(date);
    memory->lastBackup = date;
  }
}

void scheduler(uint64_t generation, TaskRun& run) {
  SchedulerMemory memory;
  while (run.sleepFor(kTick)) {
    if (botGeneration() != generation) return;
    int64_t now = botNowMs();
    // Needs clock text that opens with a two-digit hour: "09:05" gives 9.
    schedulerTick(zoneDate(now), std::stoi(zoneClock(now).substr(0, 2)), &memory);
  }
}

}  // namespace kr
