/*
 * Counts the current month's tour sales from the client list and renders them as a Telegram HTML
 * text. kpiFor reads the plan, then picks the team table or the personal text by role; both rest
 * on the same scan, which filters the stored text first, parses what is left, and lets isMonthSale
 * and agentOf decide. Everything but the two tests on a single client reads the store, so the
 * caller holds its lock throughout.
 */
#include "telegram/kpi.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/client.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/store.h"
#include "core/tg_text.h"
#include "core/tz.h"

namespace kr {
namespace {

// In the encoding of every sold client: a scan parses only the cards that hold it.
constexpr std::string_view kSoldFragment = "\"status\":\"bought\"";

std::string repeat(std::string_view s, int64_t n) {
  std::string out;
  for (int64_t i = 0; i < n; i++) out += s;
  return out;
}

// Sales are tallied in order of first appearance, then agents without a sale are added with zero.
// A head or an unknown name therefore shows up only with at least one sale.
std::string teamKpi(int64_t plan) REQUIRES(store().mu) {
  std::vector<std::pair<std::string, int64_t>> counts;
  // The returned reference is good only until the next call, since adding a name may move the
  // vector.
  auto slot = [&](const std::string& name) -> int64_t& {
    for (auto& [n, c] : counts) {
      if (n == name) return c;
    }
    counts.emplace_back(name, 0);
    return counts.back().second;
  };
  int64_t total = 0;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (!list.holds(i, kSoldFragment)) continue;
    json c = list[i];
    if (!isMonthSale(c)) continue;
    slot(agentOf(c))++;
    total++;
  }
  for (const User& u : store().staff.users) {
    if (u.role == kRoleAgent) slot(u.name);
  }
  // Stable, so equal counts keep the order in which their names were added.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string t = "🏆 <b>KPI команды за месяц</b> (план " + std::to_string(plan) +
                  ")\nВсего продано: <b>" + std::to_string(total) + "</b>\n\n";
  for (const auto& [name, n] : counts) {
    t += std::string(n >= plan ? "✅" : "⏳") + " " + html(name) + " — " + std::to_string(n) +
         " из " + std::to_string(plan) + "\n";
  }
  return t;
}

std::string personalKpi(const User& user, int64_t plan) REQUIRES(store().mu) {
  int64_t s = monthSalesOf(user.name);
  std::string bar;
  // Plans of 16 and more get no bar, only an empty line. Extra sales don't lengthen it: 3 sales on
  // a plan of 2 draw two planes.
  if (plan < 16)
    bar = repeat("✈️", std::min(s, plan)) + repeat("▫️", std::max(plan - s, int64_t{0}));
  if (s < plan) {
    int64_t left = plan - s;
    return "🏆 <b>Мой KPI:</b> " + std::to_string(s) + " из " + std::to_string(plan) + "\n" + bar +
           "\nДо бонуса осталось <b>" + std::to_string(left) + " " +
           std::string(plural(left, "тур", "тура", "туров")) + "</b>.";
  }
  return "🏆 <b>KPI выполнен!</b> Продано " + std::to_string(s) + " из " + std::to_string(plan) +
         ".\n" + bar + "\nБонус заработан 🎉";
}

}  // namespace

// The result is at least 1, which saleMessage relies on when it divides by it.
int64_t salesPlan() {
  return store().staff.kpi < 1 ? 10 : store().staff.kpi;
}

std::string saleDay(const json& client) {
  std::string day = textAt(client, "buyDate");
  if (!day.empty()) return day;
  auto created = client.find("created");
  if (created == client.end()) return "";
  int64_t t = wholeNumber(*created).value_or(0);
  return t > 0 ? zoneDate(t) : "";
}

bool isMonthSale(const json& client) {
  if (isVisaClient(client) || textAt(client, "status") != "bought") return false;
  // Compares year and month, the first seven characters. A client without a sale day yields "" and
  // never matches.
  return saleDay(client).substr(0, 7) == today().substr(0, 7);
}

int64_t monthSalesOf(const std::string& name) {
  int64_t n = 0;
  const ClientList& list = store().clients();
  for (size_t i = 0; i < list.size(); i++) {
    if (!list.holds(i, kSoldFragment)) continue;
    json c = list[i];
    if (isMonthSale(c) && agentOf(c) == name) n++;
  }
  return n;
}

std::string kpiFor(const User& user) {
  int64_t plan = salesPlan();
  return user.role == kRoleAdmin ? teamKpi(plan) : personalKpi(user, plan);
}

}  // namespace kr
