#include "core/client_import.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "core/crypto.h"
#include "core/json_fields.h"
#include "core/name_match.h"
#include "core/phone_key.h"
#include "core/text.h"
#include "core/tg_text.h"

namespace kr {
namespace {

// The words of a header that tell its key, tried in this order: the more particular keys first,
// so that "Имя агента" is the agent and "Телефон клиента" the phone. A word of up to three
// letters must be a whole word of the header; a longer one may begin a word ("возвращ" in
// "Возвращение").
struct KeyWords {
  std::string_view key;
  std::vector<std::string_view> words;
};

const std::vector<KeyWords>& keyWords() {
  static const std::vector<KeyWords> table = {
      {"tg", {"telegram", "телеграм", "tg", "тг", "ник", "nick", "username"}},
      {"phone", {"телефон", "тел", "phone", "telefon", "tel", "мобильный", "mobile", "моб"}},
      {"from", {"вылет", "отъезд", "выезд", "departure", "ketish", "uchish", "jo'nash"}},
      {"to", {"возвращ", "прилет", "прилёт", "обратно", "return", "qaytish"}},
      {"remind", {"напомн", "перезвон", "remind", "callback", "eslat"}},
      {"price", {"цена", "сумма", "стоимость", "price", "amount", "cost", "narx", "summa"}},
      {"currency", {"валюта", "currency", "valyuta"}},
      {"status", {"статус", "status", "holat", "этап", "stage"}},
      {"agent",
       {"агент", "менеджер", "ответствен", "сотрудник", "agent", "manager", "menejer", "mas'ul",
        "xodim"}},
      {"source", {"источник", "канал", "source", "manba", "откуда"}},
      {"tags", {"тег", "теги", "хэштег", "хештег", "метка", "метки", "tag", "tags", "hashtag"}},
      {"notes", {"заметк", "примечан", "коммент", "note", "comment", "izoh", "изоҳ", "изох"}},
      {"wish", {"интерес", "пожелан", "запрос", "wish", "interest", "qiziq", "istak"}},
      {"tour",
       {"тур", "направлен", "страна", "destination", "country", "tour", "yo'nalish", "davlat",
        "mamlakat"}},
      {"name",
       {"фио", "ф.и.о", "имя", "фамилия", "клиент", "name", "client", "customer", "fio", "f.i.o",
        "ism", "familiya", "mijoz", "исм", "мижоз"}},
  };
  return table;
}

// A header as lower-case words: letters, digits and the Uzbek apostrophe and the dot kept
// inside words ("yo'nalish", "ф.и.о").
std::vector<std::string> headerWords(std::string_view header) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t cp : codePoints(toLower(header))) {
    if (isLetter(cp) || isNumber(cp) || cp == U'\'' || cp == U'.' || cp == U'ʻ' || cp == U'’') {
      appendUtf8(&word, cp == U'ʻ' || cp == U'’' ? U'\'' : cp);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool headerHas(const std::vector<std::string>& words, std::string_view hint) {
  bool whole = charCount(hint) <= 3;
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return whole ? w == hint : w.rfind(hint, 0) == 0;
  });
}

std::string keyOfHeader(std::string_view header) {
  std::vector<std::string> words = headerWords(header);
  for (const KeyWords& k : keyWords()) {
    for (std::string_view hint : k.words) {
      if (headerHas(words, hint)) return std::string(k.key);
    }
  }
  return "";
}

// Keys a spreadsheet may spread over several columns ("Фамилия", "Имя"): joined in order.
bool isJoinedKey(std::string_view key) {
  return key == "name" || key == "notes" || key == "tags";
}

// A value no one has filled: missing, null, "" or [].
bool isBlank(const json& card, const std::string& key) {
  auto it = card.find(key);
  if (it == card.end() || it->is_null()) return true;
  if (it->is_string()) return trimSpace(it->get<std::string>()).empty();
  return it->is_array() && it->empty();
}

bool isDateKey(std::string_view key) {
  return key == "from" || key == "to" || key == "remind";
}

// "YYYY-MM-DD" from the forms dates are typed in here: 2027-03-12, 12.03.2027, 12/03/2027,
// 12.03.27; nothing for any other text or a day that does not exist.
std::optional<std::string> readDate(std::string_view text) {
  std::string t = trimSpace(text);
  std::vector<int> parts;
  std::vector<size_t> lengths;
  size_t at = 0;
  char sep = 0;
  while (at < t.size()) {
    size_t end = at;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') end++;
    if (end == at || end - at > 4) return std::nullopt;
    parts.push_back(std::stoi(t.substr(at, end - at)));
    lengths.push_back(end - at);
    if (end == t.size()) break;
    if (sep == 0) sep = t[end];
    if (t[end] != sep || (sep != '-' && sep != '.' && sep != '/')) return std::nullopt;
    at = end + 1;
  }
  if (parts.size() != 3 || at >= t.size()) return std::nullopt;
  int y, m, d;
  if (lengths[0] == 4) {
    y = parts[0], m = parts[1], d = parts[2];
  } else if (lengths[2] == 4 || lengths[2] == 2) {
    d = parts[0], m = parts[1], y = lengths[2] == 2 ? 2000 + parts[2] : parts[2];
  } else {
    return std::nullopt;
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return std::nullopt;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  char out[11];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return std::string(out);
}

// The stored status of a status typed in a spreadsheet, nothing for one that is not known.
std::optional<std::string> readStatus(std::string_view text) {
  std::string t = toLower(trimSpace(text));
  auto has = [&](std::initializer_list<std::string_view> hints) {
    return std::any_of(hints.begin(), hints.end(),
                       [&](std::string_view h) { return t.find(h) != std::string::npos; });
  };
  if (has({"куп", "прод", "оформ", "bought", "sold", "sotib", "sotil", "купил"})) return "bought";
  if (has({"отказ", "отмен", "lost", "cancel", "rad etdi", "bekor"})) return "lost";
  if (t.empty() || has({"нов", "интерес", "лид", "new", "lead", "yangi", "qiziq"})) return "new";
  return std::nullopt;
}

// A Telegram nick as the cards keep it: without "@" and without a link's address.
std::string readNick(std::string_view text) {
  std::string s = trimSpace(text);
  for (std::string_view prefix : {"https://", "http://"}) {
    if (s.rfind(prefix, 0) == 0) s.erase(0, prefix.size());
  }
  if (s.rfind("www.", 0) == 0) s.erase(0, 4);
  for (std::string_view host : {"t.me/", "telegram.me/", "telegram.dog/"}) {
    if (s.rfind(host, 0) == 0) s.erase(0, host.size());
  }
  s.erase(0, s.find_first_not_of('@') == std::string::npos ? s.size() : s.find_first_not_of('@'));
  size_t cut = s.find_first_of("/?#");
  return trimSpace(s.substr(0, cut));
}

// A phone as typed, except the whole Uzbek number a spreadsheet kept as a number and so lost
// its "+": 998901234567 → +998901234567.
std::string readPhone(std::string_view text) {
  std::string s = collapseSpaces(text);
  bool digitsOnly =
      !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digitsOnly && s.size() == 12 && s.rfind("998", 0) == 0) return "+" + s;
  return s;
}

// The words of the field names as they are written into the notes when a value does not fit.
std::string_view fieldWord(std::string_view key) {
  if (key == "from") return "Вылет";
  if (key == "to") return "Возвращение";
  if (key == "remind") return "Напомнить";
  if (key == "status") return "Статус";
  return key;
}

void addNote(json& card, const std::string& line) {
  std::string notes = textAt(card, "notes");
  card["notes"] = notes.empty() ? line : notes + "\n" + line;
}

// The row's card: only the keys its cells fill; values that do not fit their field go to notes.
json readRow(const std::vector<std::string>& row, const std::vector<std::string>& columns) {
  json card = json::object();
  std::vector<std::string> misfits;
  for (size_t i = 0; i < row.size() && i < columns.size(); i++) {
    const std::string& key = columns[i];
    std::string value = trimSpace(row[i]);
    if (key.empty() || value.empty()) continue;
    if (key == "name") {
      value = collapseSpaces(value);
    } else if (key == "phone") {
      value = readPhone(value);
    } else if (key == "tg") {
      value = readNick(value);
    } else if (isDateKey(key)) {
      std::optional<std::string> date = readDate(value);
      if (!date) {
        misfits.push_back(std::string(fieldWord(key)) + ": " + value);
        continue;
      }
      value = *date;
    } else if (key == "status") {
      std::optional<std::string> status = readStatus(value);
      if (!status) {
        misfits.push_back(std::string(fieldWord(key)) + ": " + value);
        continue;
      }
      value = *status;
    }
    if (value.empty()) continue;
    // Two columns given one key: the second adds to the first rather than replacing it.
    std::string had = textAt(card, key);
    card[key] = had.empty() ? value : had + (key == "notes" ? "\n" : " ") + value;
  }
  for (const std::string& m : misfits) addNote(card, m);
  return card;
}

// Who is already known, by phone, nick and full name; a row added is known to the rows after it.
class Known {
 public:
  explicit Known(const ClientList& list) {
    for (size_t i = 0; i < list.size(); i++) {
      remember(Where{false, i}, list.text(i, "phone"), list.text(i, "tg"), list.text(i, "name"));
    }
  }
  struct Where {
    bool added = false;  // among the rows added, else among the clients kept
    size_t index = 0;
  };
  void remember(Where w, const std::string& phone, const std::string& nick,
                const std::string& name) {
    if (std::string k = phoneKey(phone); !k.empty()) byPhone_.emplace(k, w);
    if (std::string k = toLower(readNick(nick)); !k.empty()) byNick_.emplace(k, w);
    if (std::string k = nameMatchKey(name); !k.empty()) {
      auto [it, fresh] = byName_.emplace(k, w);
      if (!fresh) it->second.reset();  // two people of that name: a name alone tells nothing
    }
  }
  // By phone, then by nick; by name only for a row with neither.
  std::optional<Where> find(const json& card) const {
    std::string phone = phoneKey(textAt(card, "phone")), nick = toLower(textAt(card, "tg"));
    if (!phone.empty()) {
      if (std::optional<Where> w = at(byPhone_, phone)) return w;
    }
    if (!nick.empty()) return at(byNick_, nick);
    if (!phone.empty()) return std::nullopt;
    auto it = byName_.find(nameMatchKey(textAt(card, "name")));
    if (it == byName_.end() || !it->second) return std::nullopt;
    return it->second;
  }

 private:
  static std::optional<Where> at(const std::map<std::string, Where>& m, const std::string& k) {
    auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, Where> byPhone_, byNick_;
  std::map<std::string, std::optional<Where>> byName_;
};

}  // namespace

std::vector<std::string> guessImportColumns(const std::vector<std::string>& header) {
  std::vector<std::string> columns;
  std::vector<std::string> taken;
  for (const std::string& h : header) {
    std::string key = keyOfHeader(h);
    bool again = std::find(taken.begin(), taken.end(), key) != taken.end();
    if (!key.empty() && again && !isJoinedKey(key)) key.clear();
    if (!key.empty()) taken.push_back(key);
    columns.push_back(key);
  }
  return columns;
}

ImportPlan planImport(const std::vector<std::vector<std::string>>& rows,
                      const ImportOptions& options, const ClientList& existing) {
  ImportPlan plan;
  Known known(existing);
  // Cards already filled by an earlier row of this file, by their place in the list.
  std::map<size_t, size_t> updatedAt;
  for (size_t r = 1; r < rows.size(); r++) {
    size_t line = r + 1;
    json card = readRow(rows[r], options.columns);
    if (card.empty()) {
      plan.skipped++;  // an empty row says nothing, and is not reported
      continue;
    }
    std::string name = trimSpace(textAt(card, "name"));
    if (name.empty()) {
      plan.skipped++;
      plan.notes.push_back({line, RowOutcome::skipped, "нет имени", "", ""});
      continue;
    }
    std::optional<Known::Where> match = known.find(card);
    if (match && options.onMatch != OnMatch::add) {
      json* target = nullptr;
      json stored;
      if (match->added) {
        target = &plan.added[match->index];
      } else if (auto it = updatedAt.find(match->index); it != updatedAt.end()) {
        target = &plan.updated[it->second];
      } else {
        stored = existing[match->index];
        target = &stored;
      }
      std::string id = textAt(*target, "id"), matchedName = textAt(*target, "name");
      if (options.onMatch == OnMatch::skip) {
        plan.skipped++;
        plan.notes.push_back({line, RowOutcome::skipped, "уже есть", id, matchedName});
        continue;
      }
      std::vector<std::string> filled;
      for (const auto& [key, value] : card.items()) {
        if (!isBlank(*target, key)) continue;
        (*target)[key] = value;
        filled.push_back(key);
      }
      if (filled.empty()) {
        plan.skipped++;
        plan.notes.push_back({line, RowOutcome::skipped, "нечего дополнить", id, matchedName});
        continue;
      }
      (*target)["updated"] = options.now;
      (*target)["updatedBy"] = options.by;
      if (target == &stored) {
        updatedAt[match->index] = plan.updated.size();
        plan.updated.push_back(std::move(stored));
        plan.filledKeys.push_back(filled);
      } else if (!match->added) {
        std::vector<std::string>& keys = plan.filledKeys[updatedAt[match->index]];
        keys.insert(keys.end(), filled.begin(), filled.end());
      }
      plan.notes.push_back({line, RowOutcome::updated, "дополнена", id, matchedName});
      continue;
    }
    card["id"] = randHex(6);
    card["created"] = options.now;
    card["createdBy"] = options.by;
    card["updated"] = options.now;
    card["updatedBy"] = options.by;
    if (options.visa) card["kind"] = "visa";
    known.remember({true, plan.added.size()}, textAt(card, "phone"), textAt(card, "tg"), name);
    plan.added.push_back(std::move(card));
  }
  return plan;
}

}  // namespace kr
