// A client's creation or change turned into readable journal entries, one subject per entry,
// so the head can follow a client's history and filter out the money changes.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/client.h"
#include "core/journal.h"
#include "core/json_fields.h"
#include "core/labels.h"
#include "core/text.h"

namespace kr {

namespace {

// Long enough to recognise a wish in the journal, short enough to keep a row readable.
constexpr size_t kWishChars = 160;
constexpr size_t kShortChars = 60;

const json& valueOf(const json& client, std::string_view key) {
  static const json kNone;
  auto it = client.find(std::string(key));
  return it == client.end() ? kNone : *it;
}

bool isTrue(const json& client, const char* key) {
  const json& v = valueOf(client, key);
  return v.is_boolean() && v.get<bool>();
}

std::string statusOf(const json& client) {
  std::string s = textAt(client, "status");
  return s.empty() ? "new" : s;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

// Attachments of `docs` or `shots`: objects only, one per id (a later element with the same id
// names it), in the order the ids first appear.
struct Attachment {
  std::string id, name;
};
std::vector<Attachment> attachments(const json& client, const char* key) {
  std::vector<Attachment> out;
  const json& list = valueOf(client, key);
  if (!list.is_array()) return out;
  std::unordered_map<std::string, size_t> seen;
  for (const json& el : list) {
    if (!el.is_object()) continue;
    Attachment a{textAt(el, "id"), textAt(el, "name")};
    auto [it, fresh] = seen.emplace(a.id, out.size());
    if (fresh) {
      out.push_back(std::move(a));
    } else {
      out[it->second].name = std::move(a.name);
    }
  }
  return out;
}

bool hasId(const std::vector<Attachment>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const Attachment& a) { return a.id == id; });
}

// Who, what kind and which client: the same on every entry of one save.
struct ClientJournal {
  const User& user;
  const json& client;
  bool visa = isVisaClient(client);

  void add(const char* act, std::string text) const REQUIRES(store().mu) {
    addLog(LogEntry{0, user.name, act, visa ? "visa" : "tour", textAt(client, "id"),
                    textAt(client, "name"), std::move(text), ""});
  }
};

void logCreated(const ClientJournal& j) REQUIRES(store().mu) {
  j.add("create", "Добавлен: " + std::string(statusLabel(statusOf(j.client), j.visa)));
  for (const Attachment& d : attachments(j.client, "docs")) {
    j.add("file", "Документ добавлен: " + d.name);
  }
}

void logStatusAndStage(const ClientJournal& j, const json& old) REQUIRES(store().mu) {
  std::string was = statusOf(old), now = statusOf(j.client);
  if (was != now) {
    j.add("status", "Статус: " + std::string(statusLabel(was, j.visa)) + " → " +
                        std::string(statusLabel(now, j.visa)));
  }
  std::string stage = textAt(j.client, "vstage"), oldStage = textAt(old, "vstage");
  if (!stage.empty() && stage != oldStage) {
    // A stage the labels do not know is shown as none rather than as a raw key.
    std::string_view oldLabel = vstageLabel(oldStage);
    if (oldStage.empty() || oldLabel == oldStage) oldLabel = "—";
    j.add("stage", "Этап визы: " + std::string(oldLabel) + " → " + std::string(vstageLabel(stage)));
  }
}

void logFeedbackAndLead(const ClientJournal& j, const json& old) REQUIRES(store().mu) {
  std::string fb = textAt(j.client, "fb");
  if (!fb.empty() && fb != textAt(old, "fb")) {
    j.add("update", fb == "yes" ? "Отзыв: доволен 😊" : fb == "no" ? "Отзыв: недоволен 😞" : "");
  }
  if (isTrue(old, "leadNew") && !isTrue(j.client, "leadNew")) {
    j.add("update", "Взял заявку в работу");
  }
}

bool isMoneyKey(std::string_view key) {
  return std::find(kMoneyKeys.begin(), kMoneyKeys.end(), key) != kMoneyKeys.end();
}

// Field by field in the label table's order; money apart, so money changes can be found alone.
void logFields(const ClientJournal& j, const json& old) REQUIRES(store().mu) {
  std::vector<std::string> money, general;
  for (const FieldLabel& f : kFieldLabels) {
    std::string now = trimSpace(textAt(j.client, f.key));
    if (now == trimSpace(textAt(old, f.key))) continue;
    std::string label(j.visa ? f.visa : f.tour);
    if (f.key == "notes") {
      general.push_back(label + " изменены");
    } else if (f.key == "wish") {
      general.push_back(label + ": «" + cutChars(now, kWishChars) + "»");
    } else {
      std::string line = label + ": " + shortValue(valueOf(old, f.key)) + " → " +
                         shortValue(valueOf(j.client, f.key));
      (isMoneyKey(f.key) ? money : general).push_back(std::move(line));
    }
  }
  // A currency means nothing without a price; choosing it on an empty card is not news.
  const char* cur = "currency";
  if (textAt(old, cur) != textAt(j.client, cur) && !textAt(old, "price").empty()) {
    money.push_back("Валюта: " + shortValue(valueOf(old, cur)) + " → " +
                    shortValue(valueOf(j.client, cur)));
  }
  if (!money.empty()) j.add("price", "💰 " + joined(money));
  if (!general.empty()) j.add("update", joined(general));
}

void logFiles(const ClientJournal& j, const json& old) REQUIRES(store().mu) {
  std::vector<Attachment> was = attachments(old, "docs"), now = attachments(j.client, "docs");
  for (const Attachment& d : now) {
    if (!hasId(was, d.id)) j.add("file", "Документ добавлен: " + d.name);
  }
  for (const Attachment& d : was) {
    if (!hasId(now, d.id)) j.add("file", "Документ удалён: " + d.name);
  }
  size_t shotsWere = attachments(old, "shots").size();
  size_t shotsNow = attachments(j.client, "shots").size();
  if (shotsWere != shotsNow) {
    j.add("file", "Скриншоты: " + std::to_string(shotsWere) + " → " + std::to_string(shotsNow));
  }
}

}  // namespace

std::string shortValue(const json& v) {
  std::string s = v.is_string() ? trimSpace(v.get_ref<const std::string&>()) : std::string();
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    return s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(0, 4);
  }
  if (s.empty()) return "—";
  std::replace(s.begin(), s.end(), '\n', ' ');
  return cutChars(s, kShortChars);
}

void logClient(const json* old, const json& client, const User& user) {
  ClientJournal j{user, client};
  if (!old) {
    logCreated(j);
    return;
  }
  logStatusAndStage(j, *old);
  logFeedbackAndLead(j, *old);
  logFields(j, *old);
  logFiles(j, *old);
}

}  // namespace kr
