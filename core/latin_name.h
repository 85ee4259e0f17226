// One Latin spelling of a person's name for comparing names written in Cyrillic or Latin, in
// their Russian or Uzbek forms. Only for comparison: a stored name is never changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr {

// The name in lower case, Cyrillic (Russian and Uzbek letters) transliterated, Uzbek Latin
// apostrophes dropped and the spellings on which Russian and Uzbek transliteration differ
// brought to one form ("Шахзод", "Shaxzod", "Shakhzod" → "shahzod"; "Ўткир", "O'tkir" →
// "utkir"); words in the order written, separated by single spaces, punctuation dropped.
std::string latinName(std::string_view name);

// The words of latinName, sorted, so that word order does not count.
std::vector<std::string> nameWords(std::string_view name);

}  // namespace kr
