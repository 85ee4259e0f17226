// Journal entries of the author tours: what changed between the stored and the saved version,
// down to single participants, payments and documents.
#include <map>

#include "core/journal.h"
#include "core/money.h"
#include "core/text.h"
#include "office/groups.h"

namespace kr {
namespace {

// Adds entries about one tour on behalf of one staff member.
struct GroupJournal {
  // Both members are references: the helper lives only inside one logGroup call, while the tour
  // and the user exist.
  const Group& g;
  const User& by;
  void add(const char* act, std::string text, const std::string& sub = "") const
      REQUIRES(store().mu) {
    // Id and title come from the new version, so a renamed tour is journaled under its new title.
    // sub is the participant's id, or "" for an entry about the tour as a whole.
    addLog({0, by.name, act, "group", g.id, g.title, std::move(text), sub});
  }
  // Participant amounts are always shown in the tour's current currency.
  std::string money(double amount) const { return money2(g.currency, amount); }
};

// shortValue takes JSON, hence the wrapping; it shows an empty string as "—" and 2025-05-01 as
// 01.05.2025.
std::string shortText(const std::string& s) {
  return shortValue(json(s));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

template <typename T>
bool hasId(const std::vector<T>& list, const std::string& id) {
  for (const T& v : list) {
    if (v.id == id) return true;
  }
  return false;
}

// Price and cost share one entry. Each amount is printed in the currency of its own version, so
// 1500 in $ becoming 1700 in € reads "$1 500 → €1 700".
void logPriceAndCost(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  const Group& g = j.g;
  std::vector<std::string> parts;
  if (prev.price != g.price) {
    parts.push_back("Цена на человека: " + money2(prev.currency, prev.price) + " → " +
                    money2(g.currency, g.price));
  }
  if (prev.cost != g.cost) {
    parts.push_back("Себестоимость: " + money2(prev.currency, prev.cost) + " → " +
                    money2(g.currency, g.cost));
  }
  if (!parts.empty()) j.add("price", "💰 " + joined(parts));
}

// Gathers all changed fields into one "update" entry; when nothing differs, none is written.
void logFields(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  const Group& g = j.g;
  struct Field {
    const char* label;
    std::string was, now;
  } fields[] = {
      {"Название", prev.title, g.title},
      {"Направление", prev.dest, g.dest},
      {"Вылет", prev.from, g.from},
      {"Возвращение", prev.to, g.to},
      {"Статус", groupStatusLabel(prev.status), groupStatusLabel(g.status)},
  };
  std::vector<std::string> parts;
  for (const Field& f : fields) {
    // Blanks at the ends are ignored for the comparison only: "Стамбул" against "Стамбул " is no
    // change.
    if (trimSpace(f.was) == trimSpace(f.now)) continue;
    parts.push_back(std::string(f.label) + ": " + shortText(f.was) + " → " + shortText(f.now));
  }
  if (prev.seats != g.seats) {
    parts.push_back("Мест: " + std::to_string(prev.seats) + " → " + std::to_string(g.seats));
  }
  if (!parts.empty()) j.add("update", joined(parts));
}

// Price, name, passport and drop-out of a participant who was already in the tour.
void logMemberChanges(const GroupJournal& j, const Member& was, const Member& m)
    REQUIRES(store().mu) {
  // A new price gets an entry of its own with the act "price"; the other changes are gathered
  // under "member".
  if (was.price != m.price) {
    j.add("price", "💰 " + m.name + ": к оплате " + j.money(was.price) + " → " + j.money(m.price),
          m.id);
  }
  std::vector<std::string> parts;
  if (was.name != m.name) parts.push_back("имя → " + m.name);
  // Number and expiry date lead to the same words, and neither value is copied into the journal.
  if (was.passport != m.passport || was.passExp != m.passExp) parts.push_back("паспорт изменён");
  if (was.cancel != m.cancel) parts.push_back(m.cancel ? "отказался от поездки" : "снова едет");
  // The entry is headed by the name the participant had, so a renaming reads "old: имя → new".
  if (!parts.empty()) j.add("member", was.name + ": " + joined(parts), m.id);
}

// was is null for a participant who is new in the tour: then every payment counts as added and
// none can be deleted.
void logPayments(const GroupJournal& j, const Member* was, const Member& m) REQUIRES(store().mu) {
  // The total is complete before the first entry is written. If 500 was paid and 500 is added, the
  // entry says 1 000 paid; two payments added in one save both show the final total.
  double paid = 0;
  for (const Payment& p : m.payments) paid += p.amount;
  for (const Payment& p : m.payments) {
    // Payments are matched by id alone, so one that keeps its id gives no entry even when its
    // amount changed.
    if (was && hasId(was->payments, p.id)) continue;
    std::string text = "Оплата " + j.money(p.amount) + " от " + m.name;
    if (!p.method.empty()) text += " (" + p.method + ")";
    text += " · оплачено " + j.money(paid) + " из " + j.money(m.price);
    j.add("pay", text, m.id);
  }
  if (!was) return;
  for (const Payment& p : was->payments) {
    if (hasId(m.payments, p.id)) continue;
    j.add("price", "💰 Удалена оплата " + j.money(p.amount) + " (" + m.name + ")", m.id);
  }
}

void logMembers(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  // Holds pointers into prev.members, so that list must stay unchanged while the map is in use. If
  // an id repeats, the first participant with it is kept.
  std::map<std::string, const Member*> before;
  for (const Member& m : prev.members) before.emplace(m.id, &m);
  for (const Member& m : j.g.members) {
    auto it = before.find(m.id);
    const Member* was = it == before.end() ? nullptr : it->second;
    if (was) {
      logMemberChanges(j, *was, m);
    } else {
      j.add("member", "Добавлен участник: " + m.name, m.id);
    }
    logPayments(j, was, m);
    for (const GDoc& d : m.docs) {
      // For a new participant all documents count as added. Only additions are looked for here.
      if (!was || !hasId(was->docs, d.id)) {
        j.add("file", m.name + ": документ добавлен — " + d.name, m.id);
      }
    }
  }
  // The opposite direction: whoever is in the old list and not in the new one was removed. That is
  // a single entry, without the payments or documents that went along.
  for (const Member& m : prev.members) {
    if (!hasId(j.g.members, m.id)) j.add("member", "Удалён участник: " + m.name, m.id);
  }
}

}  // namespace

void logGroup(const Group* prev, const Group& g, const User& by) {
  GroupJournal j{g, by};
  // A new tour gets this one entry; its participants, payments and documents are not listed one by
  // one.
  if (!prev) return j.add("create", "Создан авторский тур");
  logPriceAndCost(j, *prev);
  logFields(j, *prev);
  logMembers(j, *prev);
  for (const GDoc& d : g.docs) {
    if (!hasId(prev->docs, d.id)) j.add("file", "Документ тура добавлен: " + d.name);
  }
}

}  // namespace kr
