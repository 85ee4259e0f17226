// Whether two names written differently (Cyrillic or Latin, Russian or Uzbek spelling, word
// order, a slip of the keyboard) are likely the name of one person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kr {

enum class NameMatch {
  none,
  sameWords,     // the same words after transliteration, in any order
  nearSpelling,  // word for word within a small edit distance
};

// Names are compared as their nameWords. They match only with as many words on each side: one
// word never matches a name of two or more. Words of up to 3 letters must be equal; a word of 4
// to 7 letters may differ by one edit, a longer one by two, where an insertion, a deletion or a
// vowel for another vowel is one edit and a consonant for another consonant two (Gulnora and
// Gulnoza are two names, Gulnora and Gulnara one). A word and the same word with "a" added are
// different names (the feminine form: Tursunov, Tursunova).
NameMatch namesMatch(std::string_view a, std::string_view b);
// The same on names already split by nameWords.
NameMatch wordsMatch(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Whether two folded words are within the edit distance their length allows.
bool nearWords(std::string_view a, std::string_view b);

// The name as a key for a match by name alone: its sorted Latin words, or "" when it has fewer
// than two (a first name alone is shared by too many people). Two names have the same key
// exactly when namesMatch finds them the same words; a near spelling is not enough for a record
// that brings nothing else to go by.
std::string nameMatchKey(std::string_view name);

}  // namespace kr
