// The name rule behind the duplicate finder and lead matching.
#include "core/name_match.h"

#include <algorithm>
#include <numeric>

#include "core/latin_name.h"
#include "core/text.h"

namespace kr {
namespace {

// Names of more words than this are paired in sorted order only, not in every order.
constexpr size_t kMaxPermutedWords = 4;

bool isVowel(char32_t c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// The edit distance with a consonant replaced by another consonant counted twice, stopping
// early once every path is over `limit` (then limit + 1).
size_t weightedDistance(const std::u32string& a, const std::u32string& b, size_t limit) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  std::iota(prev.begin(), prev.end(), 0);
  for (size_t i = 1; i <= a.size(); i++) {
    cur[0] = i;
    size_t best = cur[0];
    for (size_t j = 1; j <= b.size(); j++) {
      size_t swap = a[i - 1] == b[j - 1] ? 0 : (isVowel(a[i - 1]) && isVowel(b[j - 1]) ? 1 : 2);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + swap});
      best = std::min(best, cur[j]);
    }
    if (best > limit) return limit + 1;
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::u32string wide(std::string_view s) {
  std::vector<char32_t> cps = codePoints(s);
  return std::u32string(cps.begin(), cps.end());
}

bool addedA(std::string_view longer, std::string_view shorter) {
  return longer.size() == shorter.size() + 1 && longer.back() == 'a' && longer.starts_with(shorter);
}

// Word i of `a` against word perm[i] of `b`, for every i.
bool pairsNear(const std::vector<std::string>& a, const std::vector<std::string>& b,
               const std::vector<size_t>& perm) {
  for (size_t i = 0; i < a.size(); i++) {
    if (!nearWords(a[i], b[perm[i]])) return false;
  }
  return true;
}

}  // namespace

bool nearWords(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (addedA(a, b) || addedA(b, a)) return false;
  std::u32string wa = wide(a), wb = wide(b);
  size_t letters = std::min(wa.size(), wb.size());
  if (letters < 4) return false;
  size_t limit = letters < 8 ? 1 : 2;
  size_t gap = wa.size() > wb.size() ? wa.size() - wb.size() : wb.size() - wa.size();
  if (gap > limit) return false;
  return weightedDistance(wa, wb, limit) <= limit;
}

NameMatch wordsMatch(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || a.size() != b.size()) return NameMatch::none;
  if (a == b) return NameMatch::sameWords;
  std::vector<size_t> perm(b.size());
  std::iota(perm.begin(), perm.end(), 0);
  if (a.size() > kMaxPermutedWords) {
    return pairsNear(a, b, perm) ? NameMatch::nearSpelling : NameMatch::none;
  }
  // A near spelling may sort its words differently (Ekubov, Yakubov), so every pairing is tried.
  do {
    if (pairsNear(a, b, perm)) return NameMatch::nearSpelling;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return NameMatch::none;
}

NameMatch namesMatch(std::string_view a, std::string_view b) {
  return wordsMatch(nameWords(a), nameWords(b));
}

std::string nameMatchKey(std::string_view name) {
  std::vector<std::string> words = nameWords(name);
  if (words.size() < 2) return "";
  std::string key;
  for (const std::string& w : words) key += w + " ";
  return key;
}

}  // namespace kr
