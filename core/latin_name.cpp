// The transliteration table and the spelling folds behind latinName. Everything Unicode (lower
// case, letter classes) comes from the text module; the only table here is the Cyrillic one.
#include "core/latin_name.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"

namespace kr {
namespace {

// The mark that stands for an Uzbek apostrophe until the folds have read it ("o'" is ў,
// "g'" is ғ) and that is dropped after.
constexpr char kMark = '\'';

struct Letter {
  char32_t cyrillic;
  const char* latin;
};

// Lower-case Cyrillic letters of Russian and Uzbek (with the Ukrainian ones a client's name
// may bring), written the way an Uzbek Latin spelling would, before the folds. ъ is the
// apostrophe sign of Uzbek Cyrillic, ь is dropped.
constexpr Letter kCyrillic[] = {
    {U'а', "a"},  {U'б', "b"},  {U'в', "v"},    {U'г', "g"},  {U'д', "d"}, {U'е', "e"},
    {U'ё', "yo"}, {U'ж', "zh"}, {U'з', "z"},    {U'и', "i"},  {U'й', "y"}, {U'к', "k"},
    {U'л', "l"},  {U'м', "m"},  {U'н', "n"},    {U'о', "o"},  {U'п', "p"}, {U'р', "r"},
    {U'с', "s"},  {U'т', "t"},  {U'у', "u"},    {U'ф', "f"},  {U'х', "x"}, {U'ц', "ts"},
    {U'ч', "ch"}, {U'ш', "sh"}, {U'щ', "shch"}, {U'ъ', "'"},  {U'ы', "y"}, {U'ь', ""},
    {U'э', "e"},  {U'ю', "yu"}, {U'я', "ya"},   {U'ў', "o'"}, {U'қ', "q"}, {U'ғ', "g'"},
    {U'ҳ', "h"},  {U'і', "i"},  {U'ї', "yi"},   {U'є', "ye"}, {U'ґ', "g"},
};

const char* cyrillicLatin(char32_t cp) {
  for (const Letter& l : kCyrillic) {
    if (l.cyrillic == cp) return l.latin;
  }
  return nullptr;
}

// The apostrophes Uzbek Latin is typed with: ' ʻ ʼ ‘ ’ `.
bool isApostrophe(char32_t cp) {
  return cp == U'\'' || cp == U'ʻ' || cp == U'ʼ' || cp == U'‘' || cp == U'’' || cp == U'`';
}

bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}
bool isConsonant(char c) {
  return c >= 'a' && c <= 'z' && !isVowel(c);
}

// The name as lower-case Latin: Cyrillic transliterated, apostrophes as kMark, letters and
// digits of other scripts kept, anything else a space.
std::string transliterate(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char32_t cp : codePoints(toLower(name))) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
      out.push_back(static_cast<char>(cp));
    } else if (isApostrophe(cp)) {  // before isLetter: ʻ and ʼ are letters to Unicode
      out.push_back(kMark);
    } else if (const char* latin = cyrillicLatin(cp)) {
      out += latin;
    } else if (isLetter(cp) || isNumber(cp)) {
      appendUtf8(&out, cp);
    } else {
      out.push_back(' ');
    }
  }
  return out;
}

struct Fold {
  std::string_view from, to;
};

// Letter groups of one sound, longest first: Russian transliteration writes "kh", "zh",
// "dzh" where Uzbek Latin writes "x", "j", "j"; Uzbek q and ғ are Russian к and г; ў (o') is
// Russian у.
constexpr Fold kGroups[] = {
    {"shch", "shch"}, {"dzh", "j"}, {"sh", "sh"}, {"ch", "ch"}, {"zh", "j"},
    {"dj", "j"},      {"kh", "h"},  {"gh", "g"},  {"o'", "u"},  {"g'", "g"},
    {"x", "h"},       {"q", "k"},   {"'", ""},
};

std::string foldGroups(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    const Fold* hit = nullptr;
    for (const Fold& f : kGroups) {
      if (word.substr(i).starts_with(f.from)) {
        hit = &f;
        break;
      }
    }
    if (hit) {
      out += hit->to;
      i += hit->from.size();
    } else {
      out.push_back(word[i++]);
    }
  }
  return out;
}

// The vowels after a "y" or "i" glide, which each transliteration writes its own way:
// Елена/Yelena/Elena, Алиев/Aliyev, Фёдор/Fyodor/Fedor, Мария/Mariya/Mariia, Диля/Dilya,
// Юлия/Iuliia, Евгений/Yevgeniy/Evgenii/Evgeny.
std::string foldGlides(std::string w) {
  std::string out;
  out.reserve(w.size());
  // Passport spelling starts я, ю, ё with "i".
  if (w.size() >= 2 && w[0] == 'i' && (w[1] == 'a' || w[1] == 'u' || w[1] == 'o')) w[0] = 'y';
  for (size_t i = 0; i < w.size(); i++) {
    char c = w[i];
    char prev = out.empty() ? '\0' : out.back();
    char next = i + 1 < w.size() ? w[i + 1] : '\0';
    bool last = i + 1 == w.size();
    if (c == 'y' && next == 'e') continue;  // "ye" is "e"
    if (c == 'y' && next == 'o' && isConsonant(prev)) {
      out.push_back('e');  // ё after a consonant, often written е
      i++;
      continue;
    }
    if (c == 'y' && prev == 'i' && (isVowel(next) || last)) continue;  // "iya", final "iy"
    if (c == 'i' && prev == 'i') continue;                             // "ii"
    if (c == 'y' && isConsonant(prev) && (next == 'a' || next == 'u')) {
      out.push_back('i');  // "lya" is "lia"
      continue;
    }
    if (c == 'y' && last && isConsonant(prev)) {
      out.push_back('i');  // Evgeny
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// One letter for a doubled one: Муҳаммад/Muhamad, Алла/Ala.
std::string undouble(std::string_view w) {
  std::string out;
  out.reserve(w.size());
  for (char c : w) {
    if (out.empty() || out.back() != c || (c & 0x80)) out.push_back(c);
  }
  return out;
}

std::string foldWord(std::string_view raw) {
  return undouble(foldGlides(foldGroups(raw)));
}

}  // namespace

std::string latinName(std::string_view name) {
  std::string raw = transliterate(name);
  std::string out;
  for (size_t at = 0; at < raw.size();) {
    size_t end = std::min(raw.find(' ', at), raw.size());
    std::string word = foldWord(std::string_view(raw).substr(at, end - at));
    if (!word.empty()) {
      if (!out.empty()) out.push_back(' ');
      out += word;
    }
    at = end + 1;
  }
  return out;
}

std::vector<std::string> nameWords(std::string_view name) {
  std::string latin = latinName(name);
  std::vector<std::string> words;
  for (size_t at = 0; at < latin.size();) {
    size_t end = std::min(latin.find(' ', at), latin.size());
    words.push_back(latin.substr(at, end - at));
    at = end + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace kr
