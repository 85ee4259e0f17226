/*
 * Builds the surviving card from a copy of the kept one by walking the union of both cards' keys:
 * a key is left alone, filled, joined, settled by a given choice or reported as a conflict.
 * Conflicts are collected over the whole walk, and if there is one the half-built card is thrown
 * away. Otherwise the Telegram keys move as one set, and the notes come last because they take in
 * the `lost` lines that both the walk and the Telegram step add to.
 */
#include "core/duplicate_merge.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/labels.h"
#include "core/text.h"

namespace kr {
namespace {

// The dropped card's values for these are passed over without a conflict or a line in the notes.
bool ownKey(std::string_view key) {
  static constexpr std::string_view kOwn[] = {"id",      "created",   "createdBy",
                                              "updated", "updatedBy", "ver"};
  return std::find(std::begin(kOwn), std::end(kOwn), key) != std::end(kOwn);
}

bool telegramKey(std::string_view key) {
  return std::find(kProtectedKeys.begin(), kProtectedKeys.end(), key) != kProtectedKeys.end();
}

// Texts joined word by word (hashtags, the ids of merged leads) rather than chosen.
bool wordListKey(std::string_view key) {
  return key == "tags" || key == "leadIds";
}

// The result points into `card` or at the static "new", so the card must outlive it. The default
// works on both sides: a kept "bought" against a dropped card with no status is a difference too.
const json* valueAt(const json& card, const std::string& key) {
  static const json kNew = "new";  // a card without a status is a new one
  auto it = card.find(key);
  const json* v = it == card.end() ? nullptr : &*it;
  if (key == "status" && (!v || v->is_null() || *v == "")) return &kNew;
  return v;
}

// The number 0 is a value, not an empty one. As false is empty, a dropped false never contests a
// kept true, while a dropped true replaces a kept false without a choice.
bool isEmpty(const json* v) {
  return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()) ||
         ((v->is_array() || v->is_object()) && v->empty()) || (v->is_boolean() && !v->get<bool>());
}

std::string shown(const json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// The words of both texts, each once, in the order first seen.
std::string joinWords(const std::string& a, const std::string& b) {
  std::vector<std::string> words;
  for (const std::string* text : {&a, &b}) {
    for (size_t at = 0; at < text->size();) {
      // After the last word find gives npos; cut to the size, it puts `at` one past the end and
      // stops the loop.
      size_t end = std::min(text->find(' ', at), text->size());
      std::string w = text->substr(at, end - at);
      if (!w.empty() && std::find(words.begin(), words.end(), w) == words.end()) {
        words.push_back(w);
      }
      at = end + 1;
    }
  }
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The kept card's notes, then the dropped card's, unless one already holds the other.
std::string joinNotes(const std::string& kept, const std::string& dropped) {
  if (dropped.empty() || kept.find(dropped) != std::string::npos) return kept;
  if (kept.empty() || dropped.find(kept) != std::string::npos) return dropped;
  return kept + "\n" + dropped;
}

json joinLists(const json& kept, const json& dropped) {
  json out = kept.is_array() ? kept : json::array();
  if (!dropped.is_array()) return out;
  for (const json& e : dropped) {
    if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
  }
  return out;
}

// Telegram's keys: the kept card's link stays; the dropped card's comes over only when the kept
// card has none. A second chat is named in `lost`, the line the notes get.
void mergeTelegram(const json& dropped, json* card, std::vector<std::string>* lost) {
  int64_t mine = wholeNumber(card->value("tgChat", json())).value_or(0);
  int64_t theirs = wholeNumber(dropped.value("tgChat", json())).value_or(0);
  if (theirs == 0 || theirs == mine) return;
  if (mine != 0) {
    std::string sub = textAt(dropped, "tgSub") == "yes" ? ", подписка на рассылку" : "";
    lost->push_back("чат Telegram " + std::to_string(theirs) + sub);
    return;
  }
  // The old keys go first, even those the dropped card lacks, so that no subscription data of the
  // kept card is left beside another chat.
  for (const char* key : kProtectedKeys) {
    card->erase(key);
    auto it = dropped.find(key);
    if (it != dropped.end()) (*card)[key] = *it;
  }
}

}  // namespace

DuplicateMerge mergeDuplicate(const json& kept, const json& dropped,
                              const std::map<std::string, Side>& choose) {
  DuplicateMerge out{kept, {}};
  json& card = out.client;
  bool visa = textAt(kept, "kind") == "visa";
  std::vector<std::string> lost;  // "label: value" of the dropped card's values not kept
  // A set, so a key on both cards is handled once, and conflicts and note entries come out in key
  // order.
  std::set<std::string> keys;
  for (const json* c : {&kept, &dropped}) {
    for (const auto& [key, v] : c->items()) keys.insert(key);
  }
  for (const std::string& key : keys) {
    if (ownKey(key) || telegramKey(key) || key == "notes") continue;
    const json* k = valueAt(kept, key);
    const json* d = valueAt(dropped, key);
    if (isEmpty(d) || (k && d && *k == *d)) continue;
    if (isEmpty(k)) {
      card[key] = *d;
    } else if (wordListKey(key) && k->is_string() && d->is_string()) {
      card[key] = joinWords(k->get<std::string>(), d->get<std::string>());
    } else if (k->is_array() && d->is_array()) {
      card[key] = joinLists(*k, *d);
    } else if (auto pick = choose.find(key); pick == choose.end()) {
      out.conflicts.push_back(key);
    } else {
      // `card` began as the kept card, so only a choice of the dropped side has to write; the
      // value that loses goes to the notes either way.
      const json& lostValue = pick->second == Side::dropped ? *k : *d;
      if (pick->second == Side::dropped) card[key] = *d;
      std::string_view label = anyFieldLabel(key, visa);
      lost.push_back(std::string(label.empty() ? key : label) + ": " + shown(lostValue));
    }
  }
  if (!out.conflicts.empty()) {
    // `card` refers to this same object, so nothing may use it as a card after this.
    out.client = nullptr;
    return out;
  }
  mergeTelegram(dropped, &card, &lost);
  std::string notes = joinNotes(textAt(kept, "notes"), textAt(dropped, "notes"));
  if (!lost.empty()) {
    std::string line = "Из карточки «" + trimSpace(textAt(dropped, "name")) + "»: ";
    for (size_t i = 0; i < lost.size(); i++) line += (i ? "; " : "") + lost[i];
    notes = notes.empty() ? line : notes + "\n" + line;
  }
  if (!notes.empty()) card["notes"] = notes;
  return out;
}

}  // namespace kr
