// Merging incoming leads into the client list. The whole decision and change runs under the
// store lock, so two sources delivering the same lead at once still make one client.
#include "leads/incoming.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/name_match.h"
#include "core/notices.h"
#include "core/phone_key.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tg_text.h"
#include "core/tz.h"

namespace kr {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// The wish lines of a notice: joined with "; " and cut to 300 characters.
std::string wishPart(const std::vector<std::string>& wish) {
  return cut(join(wish, "; "), 300);
}

// The key a lead's phone is matched by: its phoneKey, or for a number of 7 or 8 digits the
// digits themselves, which match the end of a longer number.
std::string matchKey(const std::string& digits) {
  std::string key = phoneKey(digits);
  return key.empty() ? digits : key;
}

// What the leads of one delivery are matched against: the lead ids and phone digits and keys of
// every client, read once and extended as the delivery adds clients, so that a sync of a hundred
// leads does not read the whole list twice per lead under the store lock. The names are read
// only when a lead without a phone asks for them.
class LeadMatch {
 public:
  LeadMatch() REQUIRES(store().mu) {
    const ClientList& list = store().clients();
    phones_.reserve(list.size());
    for (size_t i = 0; i < list.size(); i++) {
      note(list.text(i, "phone"), list.text(i, "leadId"), list.text(i, "leadIds"));
    }
  }

  bool knownId(const std::string& id) const { return ids_.count(id) > 0; }

  // Whether the phone has enough digits to be matched by.
  static bool usablePhone(const std::string& phone) { return onlyDigits(phone).size() >= 7; }

  // The first client with a phone of at least 7 digits whose digits end with the lead's phone
  // key, or whose key ends the lead's digits; -1 when none (or the lead's phone is too short).
  long samePerson(const std::string& phone) const {
    std::string digits = onlyDigits(phone);
    if (digits.size() < 7) return -1;
    std::string key = matchKey(digits);
    for (size_t i = 0; i < phones_.size(); i++) {
      const Phone& theirs = phones_[i];
      if (theirs.digits.size() < 7) continue;
      if (theirs.digits.ends_with(key) || digits.ends_with(theirs.key)) return static_cast<long>(i);
    }
    return -1;
  }

  // The one client whose name has the same two or more words as the lead's after
  // transliteration ("Турсунов Шахзод" for "Shaxzod Tursunov"); -1 when none, or when several
  // have it and the lead could be any of them.
  long sameName(const std::string& name) REQUIRES(store().mu) {
    std::string key = nameMatchKey(name);
    if (key.empty()) return -1;
    if (!namesRead_) readNames();
    auto it = names_.find(key);
    return it == names_.end() ? -1 : it->second;
  }

  // A client added at the end of the list: its phone, name, lead id and the space-separated ids
  // of the leads merged into it.
  void note(const std::string& phone, const std::string& leadId, const std::string& ids) {
    std::string digits = onlyDigits(phone);
    std::string key = matchKey(digits);
    phones_.push_back({std::move(digits), std::move(key)});
    addId(leadId);
    for (size_t at = 0; at <= ids.size();) {
      size_t space = std::min(ids.find(' ', at), ids.size());
      addId(ids.substr(at, space - at));
      at = space + 1;
    }
  }
  void noteName(const std::string& name, size_t index) {
    if (namesRead_) addName(nameMatchKey(name), static_cast<long>(index));
  }
  void addId(std::string id) {
    if (!id.empty()) ids_.insert(std::move(id));
  }

 private:
  struct Phone {
    std::string digits, key;
  };
  static constexpr long kSeveral = -2;

  void readNames() REQUIRES(store().mu) {
    const ClientList& list = store().clients();
    for (size_t i = 0; i < list.size(); i++) {
      addName(nameMatchKey(list.text(i, "name")), static_cast<long>(i));
    }
    namesRead_ = true;
  }
  void addName(std::string key, long index) {
    if (key.empty()) return;
    auto [it, added] = names_.emplace(std::move(key), index);
    if (!added) it->second = kSeveral;
  }

  std::unordered_set<std::string> ids_;
  std::vector<Phone> phones_;  // index for index with the client list
  bool namesRead_ = false;
  std::unordered_map<std::string, long> names_;  // name key -> client, or kSeveral
};

void mergeRepeat(size_t index, const IncomingLead& lead, const std::string& leadDate,
                 std::vector<std::string>* notices) REQUIRES(store().mu) {
  json c = store().clients()[index];
  std::string note = fmt::format("📥 Повторная заявка: {}, {}", lead.source, dmy(leadDate));
  if (!lead.wish.empty()) note += " — " + join(lead.wish, "; ");
  c["notes"] = trimSpace(note + "\n" + textAt(c, "notes"));
  if (textAt(c, "status") != "bought") {
    c["status"] = "new";
    c["remind"] = today();
  }
  c["leadIds"] = trimSpace(textAt(c, "leadIds") + " " + lead.leadId);
  if (textAt(c, "source").empty()) c["source"] = lead.source;
  if (textAt(c, "campaign").empty()) {
    c["campaign"] = lead.campaign;
    c["adName"] = lead.adName;
    c["formName"] = lead.formName;
  }
  if (lead.fresh) c["leadNew"] = true;
  c["updated"] = nowMs();
  std::string name = textAt(c, "name"), phone = textAt(c, "phone");
  store().replaceClient(index, std::move(c));
  if (lead.fresh) notices->push_back(repeatLeadNotice(lead.source, name, phone, lead.wish));
}

void addNewClient(const IncomingLead& lead, const std::string& leadDate, LeadMatch* match,
                  std::vector<std::string>* notices) REQUIRES(store().mu) {
  std::string id = randHex(6);
  while (store().findClient(id) >= 0) id = randHex(6);
  json c = {
      {"id", id},
      {"created", lead.created * 1000},
      {"createdBy", lead.source},
      {"updated", nowMs()},
      {"status", "new"},
      {"name", lead.name.empty() ? "Заявка: " + lead.source : lead.name},
      {"phone", lead.phone},
      {"wish", join(lead.wish, "\n")},
      {"tags", join(lead.tags, " ")},
      {"called", leadDate},
      {"remind", lead.fresh ? today() : ""},
      {"source", lead.source},
      {"leadId", lead.leadId},
      {"leadNew", lead.fresh},
      {"campaign", lead.campaign},
      {"adName", lead.adName},
      {"formName", lead.formName},
  };
  if (store().staff.biz == "visa") c["kind"] = "visa";
  std::string name = c["name"];
  match->note(lead.phone, lead.leadId, "");
  match->noteName(lead.name, store().clients().size());
  store().appendClient(std::move(c));
  if (lead.fresh) notices->push_back(newLeadNotice(lead.source, name, lead.phone, lead.wish));
}

}  // namespace

std::string newLeadNotice(const std::string& source, const std::string& name,
                          const std::string& phone, const std::vector<std::string>& wish) {
  std::string text = "🆕 <b>Новая заявка!</b> · " + html(source) + "\n👤 <b>" + html(name) + "</b>";
  if (!phone.empty()) text += "\n📞 " + html(phone);
  if (!wish.empty()) text += "\n💬 " + html(wishPart(wish));
  return text + "\n\n👉 Откройте CRM → «Заявки» и нажмите «Взять себе».";
}

std::string repeatLeadNotice(const std::string& source, const std::string& name,
                             const std::string& phone, const std::vector<std::string>& wish) {
  std::string text = "🔁 <b>Повторная заявка</b> · " + html(source) + "\n👤 <b>" + html(name) +
                     "</b> " + html(phone);
  if (!wish.empty()) text += "\n💬 " + html(wishPart(wish));
  return text;
}

int addIncoming(const std::vector<IncomingLead>& leads) {
  // Only the list's own work is done under the store lock.
  std::vector<std::string> dates;
  for (const IncomingLead& lead : leads) dates.push_back(zoneDate(lead.created * 1000));
  std::vector<std::string> notices;
  int added = 0;
  MutexLock lock(store().mu);
  LeadMatch match;
  for (size_t i = 0; i < leads.size(); i++) {
    const IncomingLead& lead = leads[i];
    // An empty id would count as known for every client without one; no source sends it.
    if (lead.leadId.empty()) {
      logLine("addIncoming: заявка без id не принята (" + lead.source + ")");
      continue;
    }
    if (match.knownId(lead.leadId)) continue;
    const std::string& leadDate = dates[i];
    // Without a phone, only an exact name of two or more words finds the person.
    long same = LeadMatch::usablePhone(lead.phone) ? match.samePerson(lead.phone)
                                                   : match.sameName(lead.name);
    if (same >= 0) {
      mergeRepeat(static_cast<size_t>(same), lead, leadDate, &notices);
      match.addId(lead.leadId);
    } else {
      addNewClient(lead, leadDate, &match, &notices);
    }
    added++;
  }
  if (added == 0) return 0;
  // One write for the whole delivery; the staff hear of the leads once it is made. A failed
  // write stays in memory and goes out with the next successful commit.
  logIfFailed(commitStore(), "Файл данных не записан");
  for (const std::string& text : notices) noticeStaff(text, "", "");
  return added;
}

bool addIncoming(const IncomingLead& lead) {
  return addIncoming(std::vector<IncomingLead>{lead}) > 0;
}

}  // namespace kr
