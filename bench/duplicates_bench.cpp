// The duplicate finder on a generated client list: 50,000 cards of people with Uzbek and
// Russian names, about 5 % of them a second card of someone already there, written in another
// script or spelling, with the words swapped or the phone typed differently.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <random>
#include <string>

#include "core/client_list.h"
#include "core/duplicates.h"

namespace kr {
namespace {

const char* const kFirst[] = {
    "Шахзод",  "Бахтиёр", "Ўткир",    "Ғайрат",  "Жасур",  "Азиз",    "Рустам",   "Тимур",
    "Фаррух",  "Шерзод",  "Улуғбек",  "Санжар",  "Жамшид", "Хуршид",  "Отабек",   "Дилшод",
    "Илҳом",   "Бобур",   "Анвар",    "Сардор",  "Нодир",  "Равшан",  "Музаффар", "Алишер",
    "Ботир",   "Зафар",   "Комил",    "Мансур",  "Собир",  "Элёр",    "Иван",     "Сергей",
    "Дмитрий", "Алексей", "Гульнора", "Хуршида", "Чулпон", "Дилноза", "Малика",   "Нилуфар",
    "Шахноза", "Зарина",  "Мадина",   "Камола",  "Севара", "Феруза",  "Лола",     "Гулнора",
    "Мохира",  "Нигора",  "Ойбек",    "Ёдгор",   "Юлдуз",  "Мария",   "Елена",    "Юлия",
};
// Surnames are a root and an ending ("Абдураҳмон" + "ов"), so that the list holds thousands
// of them as a real one does, not a few dozen shared by everybody.
const char* const kRoots[] = {
    "Турсун",   "Ёқуб",   "Карим",    "Раҳим",      "Али",       "Усмон",  "Юсуп",   "Исмоил",
    "Аҳмед",    "Қодир",  "Ғулом",    "Мирза",      "Саид",      "Наби",   "Ҳасан",  "Ҳусан",
    "Эргаш",    "Шариф",  "Тошмат",   "Азим",       "Абдулла",   "Нормат", "Холмат", "Жўра",
    "Бобо",     "Маҳмуд", "Назар",    "Ортиқ",      "Пўлат",     "Раҳмон", "Содиқ",  "Тўхта",
    "Умар",     "Файзи",  "Худойбер", "Шукур",      "Эшмат",     "Қурбон", "Зокир",  "Вали",
    "Иван",     "Петр",   "Сидор",    "Абдураҳмон", "Муҳаммади", "Ислом",  "Жума",   "Берди",
    "Тошпўлат", "Ҳайдар", "Баҳром",   "Ҳамид",      "Жалил",     "Мурод",  "Неъмат", "Обид",
    "Раим",     "Сабир",  "Тоҳир",    "Улуғ",       "Хайрулла",  "Шоди",   "Эркин",  "Юнус",
    "Акрам",    "Бахти",  "Давлат",   "Зариф",      "Илёс",      "Комил",  "Латиф",  "Мансур",
    "Нурулла",  "Олим",   "Пардо",    "Рашид",      "Сулаймон",  "Турғун", "Фарҳод", "Ҳабиб",
};
const char* const kEndings[] = {"ов", "ов", "ов", "жонов", "беков", "қулов", "бой", "хонов"};
const char* const kOther[] = {"Ким", "Пак", "Цой", "Ли", "Хван", "Щербаков", "Тен", "Хегай"};

struct Spelling {
  const char* cyrillic;
  const char* uzbek;
  const char* russian;
};

// How the two Latin spellings write the letters that differ; any other Cyrillic letter is
// written by its plain Latin one.
constexpr Spelling kLetters[] = {
    {"а", "a", "a"},   {"б", "b", "b"},     {"в", "v", "v"},  {"г", "g", "g"},   {"д", "d", "d"},
    {"е", "e", "e"},   {"ё", "yo", "yo"},   {"ж", "j", "zh"}, {"з", "z", "z"},   {"и", "i", "i"},
    {"й", "y", "y"},   {"к", "k", "k"},     {"л", "l", "l"},  {"м", "m", "m"},   {"н", "n", "n"},
    {"о", "o", "o"},   {"п", "p", "p"},     {"р", "r", "r"},  {"с", "s", "s"},   {"т", "t", "t"},
    {"у", "u", "u"},   {"ф", "f", "f"},     {"х", "x", "kh"}, {"ц", "ts", "ts"}, {"ч", "ch", "ch"},
    {"ш", "sh", "sh"}, {"щ", "sh", "shch"}, {"ь", "", ""},    {"э", "e", "e"},   {"ю", "yu", "yu"},
    {"я", "ya", "ya"}, {"ў", "o'", "u"},    {"қ", "q", "k"},  {"ғ", "g'", "g"},  {"ҳ", "h", "kh"},
    {"ы", "i", "y"},
};

// A Cyrillic word in Latin letters (the first one in upper case).
std::string inLatin(const std::string& word, bool uzbek) {
  std::string out;
  for (size_t i = 0; i < word.size();) {
    bool found = false;
    for (const Spelling& s : kLetters) {
      std::string_view c = s.cyrillic;
      if (word.compare(i, c.size(), c) == 0) {
        out += uzbek ? s.uzbek : s.russian;
        i += c.size();
        found = true;
        break;
      }
    }
    if (!found) i++;  // the capital letter: written below
  }
  if (!out.empty()) out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Capital Cyrillic first letters are two bytes: the table above has only lower case, so the
// generator keeps a lower-case copy of each word to spell.
std::string lowerFirst(const std::string& word) {
  static const std::pair<const char*, const char*> kCaps[] = {
      {"Ш", "ш"}, {"Б", "б"}, {"Ў", "ў"}, {"Ғ", "ғ"}, {"Ж", "ж"}, {"А", "а"}, {"Р", "р"},
      {"Т", "т"}, {"Ф", "ф"}, {"У", "у"}, {"С", "с"}, {"Х", "х"}, {"О", "о"}, {"Д", "д"},
      {"И", "и"}, {"Н", "н"}, {"М", "м"}, {"З", "з"}, {"К", "к"}, {"Э", "э"}, {"Г", "г"},
      {"Ч", "ч"}, {"Л", "л"}, {"Ё", "ё"}, {"Ю", "ю"}, {"Е", "е"}, {"Қ", "қ"}, {"Ҳ", "ҳ"},
      {"П", "п"}, {"Ц", "ц"}, {"Щ", "щ"}, {"Я", "я"}, {"В", "в"},
  };
  for (const auto& [upper, lower] : kCaps) {
    if (word.starts_with(upper)) return lower + word.substr(std::string_view(upper).size());
  }
  return word;
}

struct Person {
  std::string first, last, patronymic, phone;
};

std::string spell(const Person& p, std::mt19937& rng) {
  int script = static_cast<int>(rng() % 3);
  auto word = [&](const std::string& w) {
    return script == 0 ? w : inLatin(lowerFirst(w), script == 1);
  };
  std::string a = word(p.first), b = word(p.last);
  std::string name = rng() % 2 ? a + " " + b : b + " " + a;
  return p.patronymic.empty() ? name : name + " " + word(p.patronymic);
}

std::string typedPhone(const std::string& digits, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return "+998 " + digits.substr(0, 2) + " " + digits.substr(2, 3) + " " + digits.substr(5, 2) +
             " " + digits.substr(7);
    case 1:
      return "(" + digits.substr(0, 2) + ") " + digits.substr(2, 3) + "-" + digits.substr(5, 2) +
             "-" + digits.substr(7);
    case 2:
      return "998" + digits;
    default:
      return digits;
  }
}

std::vector<json> makeClients(int n) {
  std::mt19937 rng(20261218);
  std::vector<Person> people;
  std::vector<json> list;
  for (int i = 0; i < n; i++) {
    bool again = !people.empty() && rng() % 100 < 5;
    Person p;
    if (again) {
      p = people[rng() % people.size()];
    } else {
      size_t f = rng() % std::size(kFirst);
      bool woman = (f >= 34 && f < 50) || f >= 52;
      p.first = kFirst[f];
      if (rng() % 20 == 0) {
        p.last = kOther[rng() % std::size(kOther)];
      } else {
        p.last =
            std::string(kRoots[rng() % std::size(kRoots)]) + kEndings[rng() % std::size(kEndings)];
      }
      if (woman && (p.last.ends_with("ов") || p.last.ends_with("ев"))) p.last += "а";
      // Most cards copied from a passport have the father's name too.
      if (rng() % 10 < 7) {
        size_t father = rng() % 30;  // the Uzbek men's names
        p.patronymic = std::string(kFirst[father]) + (woman ? "овна" : "ович");
      }
      p.phone = std::to_string(900000000 + rng() % 99999999);
      people.push_back(p);
    }
    json c = {{"id", "c" + std::to_string(i)},
              {"name", spell(p, rng)},
              {"phone", again && rng() % 3 == 0 ? "" : typedPhone(p.phone, rng)},
              {"status", "new"},
              {"wish", "Турция, 5 звёзд, всё включено, вылет из Ташкента"},
              {"notes", "Перезвонить после обеда"},
              {"created", 1760000000000LL + i},
              {"source", "Instagram"}};
    list.push_back(std::move(c));
  }
  return list;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

// Starts the peak resident size over from the present one.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_findDuplicates(benchmark::State& state) {
  ClientList list;
  list.assign(makeClients(static_cast<int>(state.range(0))));
  list.join();
  size_t groups = 0, cards = 0;
  malloc_trim(0);  // what the generator freed goes back, so that the search's own peak shows
  resetPeak();
  long before = statusKb("VmRSS");
  for (auto _ : state) {
    std::vector<DuplicateGroup> found = findDuplicates(list);
    groups = found.size();
    cards = 0;
    for (const DuplicateGroup& g : found) cards += g.ids.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["cards"] = static_cast<double>(cards);
  // What the search adds to the process at its peak, over the list it reads.
  state.counters["peakExtraMB"] = static_cast<double>(statusKb("VmHWM") - before) / 1024;
  state.counters["listMB"] = static_cast<double>(before) / 1024;
}
BENCHMARK(BM_findDuplicates)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kr

BENCHMARK_MAIN();
