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
  const Group& g;
  const User& by;
  void add(const char* act, std::string text, const std::string& sub = "") const
      REQUIRES(store().mu) {
    addLog({0, by.Name, act, "group", g.ID, g.Title, std::move(text), sub});
  }
  // Participant amounts are always shown in the tour's current currency.
  std::string money(double amount) const { return money2(g.Currency, amount); }
};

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
    if (v.ID == id) return true;
  }
  return false;
}

void logPriceAndCost(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  const Group& g = j.g;
  std::vector<std::string> parts;
  if (prev.Price != g.Price) {
    parts.push_back("Цена на человека: " + money2(prev.Currency, prev.Price) + " → " +
                    money2(g.Currency, g.Price));
  }
  if (prev.Cost != g.Cost) {
    parts.push_back("Себестоимость: " + money2(prev.Currency, prev.Cost) + " → " +
                    money2(g.Currency, g.Cost));
  }
  if (!parts.empty()) j.add("price", "💰 " + joined(parts));
}

void logFields(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  const Group& g = j.g;
  struct Field {
    const char* label;
    std::string was, now;
  } fields[] = {
      {"Название", prev.Title, g.Title},
      {"Направление", prev.Dest, g.Dest},
      {"Вылет", prev.From, g.From},
      {"Возвращение", prev.To, g.To},
      {"Статус", groupStatusLabel(prev.Status), groupStatusLabel(g.Status)},
  };
  std::vector<std::string> parts;
  for (const Field& f : fields) {
    if (trimSpace(f.was) == trimSpace(f.now)) continue;
    parts.push_back(std::string(f.label) + ": " + shortText(f.was) + " → " + shortText(f.now));
  }
  if (prev.Seats != g.Seats) {
    parts.push_back("Мест: " + std::to_string(prev.Seats) + " → " + std::to_string(g.Seats));
  }
  if (!parts.empty()) j.add("update", joined(parts));
}

// Price, name, passport and drop-out of a participant who was already in the tour.
void logMemberChanges(const GroupJournal& j, const Member& was, const Member& m)
    REQUIRES(store().mu) {
  if (was.Price != m.Price) {
    j.add("price", "💰 " + m.Name + ": к оплате " + j.money(was.Price) + " → " + j.money(m.Price),
          m.ID);
  }
  std::vector<std::string> parts;
  if (was.Name != m.Name) parts.push_back("имя → " + m.Name);
  if (was.Passport != m.Passport || was.PassExp != m.PassExp) parts.push_back("паспорт изменён");
  if (was.Cancel != m.Cancel) parts.push_back(m.Cancel ? "отказался от поездки" : "снова едет");
  // The entry is headed by the name the participant had, so a renaming reads "old: имя → new".
  if (!parts.empty()) j.add("member", was.Name + ": " + joined(parts), m.ID);
}

void logPayments(const GroupJournal& j, const Member* was, const Member& m) REQUIRES(store().mu) {
  double paid = 0;
  for (const Payment& p : m.Payments) paid += p.Amount;
  for (const Payment& p : m.Payments) {
    if (was && hasId(was->Payments, p.ID)) continue;
    std::string text = "Оплата " + j.money(p.Amount) + " от " + m.Name;
    if (!p.Method.empty()) text += " (" + p.Method + ")";
    text += " · оплачено " + j.money(paid) + " из " + j.money(m.Price);
    j.add("pay", text, m.ID);
  }
  if (!was) return;
  for (const Payment& p : was->Payments) {
    if (hasId(m.Payments, p.ID)) continue;
    j.add("price", "💰 Удалена оплата " + j.money(p.Amount) + " (" + m.Name + ")", m.ID);
  }
}

void logMembers(const GroupJournal& j, const Group& prev) REQUIRES(store().mu) {
  std::map<std::string, const Member*> before;
  for (const Member& m : prev.Members) before.emplace(m.ID, &m);
  for (const Member& m : j.g.Members) {
    auto it = before.find(m.ID);
    const Member* was = it == before.end() ? nullptr : it->second;
    if (was) {
      logMemberChanges(j, *was, m);
    } else {
      j.add("member", "Добавлен участник: " + m.Name, m.ID);
    }
    logPayments(j, was, m);
    for (const GDoc& d : m.Docs) {
      if (!was || !hasId(was->Docs, d.ID)) {
        j.add("file", m.Name + ": документ добавлен — " + d.Name, m.ID);
      }
    }
  }
  for (const Member& m : prev.Members) {
    if (!hasId(j.g.Members, m.ID)) j.add("member", "Удалён участник: " + m.Name, m.ID);
  }
}

}  // namespace

void logGroup(const Group* prev, const Group& g, const User& by) {
  GroupJournal j{g, by};
  if (!prev) return j.add("create", "Создан авторский тур");
  logPriceAndCost(j, *prev);
  logFields(j, *prev);
  logMembers(j, *prev);
  for (const GDoc& d : g.Docs) {
    if (!hasId(prev->Docs, d.ID)) j.add("file", "Документ тура добавлен: " + d.Name);
  }
}

}  // namespace kr
