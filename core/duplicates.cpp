// Candidate pairs come from buckets: one per phone key, Telegram chat and nick and exact name,
// whose members are linked without a check, and, for near spellings, keys that survive one
// edit: a name with one of its words shortened by a letter (or whole) and the others as they are,
// and the name's consonants alone. Two names one edit apart in one word, or apart by vowels in
// any words, share such a key; the pair is then checked with wordsMatch. These keys are hashed,
// so a collision only adds a pair that the check refuses.
#include "core/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "core/json_parse.h"
#include "core/latin_name.h"
#include "core/name_match.h"
#include "core/phone_key.h"
#include "core/text.h"

namespace kr {
namespace {

// Names the program writes itself on cards without one (a lead without a name, a Telegram
// subscriber who shared none): they say nothing of the person.
constexpr std::string_view kPlaceholderNames[] = {"Заявка:", "Подписчик Telegram"};

// The shortest word that gets variants with a letter left out: shorter ones must be equal.
constexpr size_t kShortWord = 4;

class Groups {
 public:
  explicit Groups(size_t n) : parent_(n), why_(n, 0) {
    std::iota(parent_.begin(), parent_.end(), 0u);
  }
  uint32_t find(uint32_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void join(uint32_t a, uint32_t b, unsigned why) {
    a = find(a);
    b = find(b);
    if (a != b) {
      if (a > b) std::swap(a, b);
      parent_[b] = a;
      why_[a] |= why_[b];
    }
    why_[a] |= why;
  }
  bool joinedFor(uint32_t a, uint32_t b, unsigned why) {
    uint32_t r = find(a);
    return r == find(b) && (why_[r] & why) != 0;
  }
  unsigned why(uint32_t root) const { return why_[root]; }

 private:
  std::vector<uint32_t> parent_;
  std::vector<unsigned> why_;
};

// The Telegram nick as a key: without "@" or a t.me address, lower case.
std::string nickKey(std::string_view tg) {
  std::string s = toLower(trimSpace(tg));
  for (std::string_view prefix : {"https://", "http://", "www.", "t.me/", "telegram.me/", "@"}) {
    if (s.starts_with(prefix)) s.erase(0, prefix.size());
  }
  size_t end = s.find_first_of("/?# ");
  if (end != std::string::npos) s.resize(end);
  return s;
}

bool isPlaceholder(std::string_view name) {
  std::string trimmed = trimSpace(name);
  for (std::string_view p : kPlaceholderNames) {
    if (std::string_view(trimmed).starts_with(p)) return true;
  }
  return false;
}

// Links every card to the first card of the same key.
class ExactBuckets {
 public:
  ExactBuckets(Groups* groups, unsigned why, size_t cards) : groups_(groups), why_(why) {
    first_.reserve(cards);
  }
  // The first card of the key (the card itself when it is the first).
  uint32_t add(std::string key, uint32_t card) {
    if (key.size() <= 1) return card;  // the section's letter alone: no key
    auto [it, added] = first_.emplace(std::move(key), card);
    if (!added) groups_->join(it->second, card, why_);
    return it->second;
  }

 private:
  Groups* groups_;
  unsigned why_;
  std::unordered_map<std::string, uint32_t> first_;
};

std::string joinWords(const std::vector<std::string>& words, size_t skip) {
  std::string out;
  for (size_t i = 0; i < words.size(); i++) {
    if (i == skip) continue;
    out += words[i];
    out.push_back(' ');
  }
  return out;
}

// FNV-1a over bytes, continued from `h`: the near-spelling keys are hashed as they are read,
// without building a string for each.
constexpr uint64_t kFnvStart = 14695981039346656037ull;
uint64_t fnv(uint64_t h, std::string_view bytes) {
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The near-spelling keys of a name: for each word long enough, that word whole and with each
// one letter left out, beside the other words as they are.
void nearKeys(char section, const std::vector<std::string>& words, uint32_t card,
              std::vector<std::pair<uint64_t, uint32_t>>* out) {
  size_t first = out->size();
  for (size_t w = 0; w < words.size(); w++) {
    const std::string& word = words[w];
    if (word.size() < kShortWord) continue;
    uint64_t rest = fnv(kFnvStart, std::string(1, section) + joinWords(words, w) + "|");
    for (size_t cut = 0; cut <= word.size(); cut++) {
      std::string_view v = word;
      uint64_t h = fnv(fnv(rest, v.substr(0, cut)), cut < v.size() ? v.substr(cut + 1) : "");
      out->push_back({h, card});
    }
  }
  // A doubled letter gives one variant twice; a card is in a run once.
  std::sort(out->begin() + static_cast<ptrdiff_t>(first), out->end());
  out->erase(std::unique(out->begin() + static_cast<ptrdiff_t>(first), out->end()), out->end());
}

// The name's consonants, word by word in sorted order: the Uzbek and Russian forms of a name
// often differ in vowels only, and in more than one word (Sobirov Oybek, Сабиров Айбек), which
// the one-deletion keys do not bring together.
uint64_t skeletonKey(char section, const std::vector<std::string>& words) {
  std::vector<std::string> skeletons;
  for (const std::string& w : words) {
    std::string c;
    for (char ch : w) {
      if (std::string_view("aeiouy").find(ch) == std::string_view::npos) c.push_back(ch);
    }
    skeletons.push_back(std::move(c));
  }
  std::sort(skeletons.begin(), skeletons.end());
  uint64_t h = fnv(kFnvStart, std::string("~") + section);
  for (const std::string& c : skeletons) h = fnv(h, c + " ");
  return h;
}

// Checks the pairs of each run of cards that share a near-spelling key.
void linkNearNames(std::vector<std::pair<uint64_t, uint32_t>>* keys,
                   const std::vector<std::vector<std::string>>& words, Groups* groups) {
  std::sort(keys->begin(), keys->end());
  keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
  for (size_t run = 0; run < keys->size();) {
    size_t end = run + 1;
    while (end < keys->size() && (*keys)[end].first == (*keys)[run].first) end++;
    for (size_t i = run; i < end; i++) {
      for (size_t j = i + 1; j < end; j++) {
        uint32_t a = (*keys)[i].second, b = (*keys)[j].second;
        if (groups->joinedFor(a, b, kSameName)) continue;
        if (wordsMatch(words[a], words[b]) != NameMatch::none) groups->join(a, b, kSameName);
      }
    }
    run = end;
  }
}

}  // namespace

std::vector<DuplicateGroup> findDuplicates(const ClientList& list) {
  size_t n = list.size();
  Groups groups(n);
  ExactBuckets phones(&groups, kSamePhone, n), nicks(&groups, kSameTelegram, 0),
      chats(&groups, kSameTelegram, 0), names(&groups, kSameName, n);
  std::vector<std::vector<std::string>> words(n);
  std::vector<std::pair<uint64_t, uint32_t>> near;
  near.reserve(n * 16);
  for (size_t i = 0; i < n; i++) {
    uint32_t card = static_cast<uint32_t>(i);
    // Tours and visas are separate sections: a card is a duplicate within its own.
    char section = list.text(i, "kind") == "visa" ? 'v' : 't';
    phones.add(section + phoneKey(list.text(i, "phone")), card);
    nicks.add(section + nickKey(list.text(i, "tg")), card);
    if (list.holds(i, "\"tgChat\":")) {
      int64_t chat = wholeNumber(list.field(i, "tgChat")).value_or(0);
      if (chat != 0) chats.add(section + std::to_string(chat), card);
    }
    std::string name = list.text(i, "name");
    if (isPlaceholder(name)) continue;
    words[i] = nameWords(name);
    if (words[i].size() < 2) {
      words[i].clear();  // a first name alone is shared by too many people
      continue;
    }
    // Cards of one name are linked already: the first of them stands for all in the near keys,
    // so that a common name does not make a long run of pairs to check.
    uint32_t first = names.add(section + joinWords(words[i], words[i].size()), card);
    if (first != card) {
      words[i].clear();
      continue;
    }
    nearKeys(section, words[i], card, &near);
    near.push_back({skeletonKey(section, words[i]), card});
  }
  linkNearNames(&near, words, &groups);

  std::vector<DuplicateGroup> out;
  std::unordered_map<uint32_t, size_t> at;  // root -> index in out
  std::vector<size_t> size(n, 0);
  for (size_t i = 0; i < n; i++) size[groups.find(static_cast<uint32_t>(i))]++;
  for (size_t i = 0; i < n; i++) {
    uint32_t root = groups.find(static_cast<uint32_t>(i));
    if (size[root] < 2) continue;
    auto [it, added] = at.emplace(root, out.size());
    if (added) out.push_back({{}, groups.why(root)});
    out[it->second].ids.push_back(list.id(i));
  }
  return out;
}

std::string duplicateReason(unsigned why) {
  static const char* const kReasons[] = {
      "",
      "имя",
      "телефон",
      "имя и телефон",
      "Telegram",
      "имя и Telegram",
      "телефон и Telegram",
      "имя, телефон и Telegram",
  };
  return kReasons[why & 7];
}

}  // namespace kr
