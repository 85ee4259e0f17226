/*
 * Feeds small card lists to findDuplicates and compares the whole answer: the groups, their order,
 * the ids in each and the reason text. Because the comparison is exact, a card absent from the
 * expected groups is also shown to be in none. The cases cover links by phone, name and Telegram,
 * near misses that must stay apart, and links that chain.
 */
#include "core/duplicates.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

ClientList listOf(const std::vector<json>& cards) {
  ClientList list;
  list.assign(cards);
  return list;
}

json card(const char* id, const char* name, const char* phone = "") {
  return {{"id", id}, {"name", name}, {"phone", phone}};
}

struct Found {
  std::vector<std::string> ids;
  std::string reason;
  bool operator==(const Found&) const = default;
};

// Groups own their id strings, so the temporary list may be gone while the loop runs.
std::vector<Found> found(const std::vector<json>& cards) {
  std::vector<Found> out;
  for (const DuplicateGroup& g : findDuplicates(listOf(cards))) {
    out.push_back({g.ids, duplicateReason(g.why)});
  }
  return out;
}

// gtest finds this by argument-dependent lookup, so it has to sit in the namespace of Found; a
// failed comparison then prints the reason and ids.
void PrintTo(const Found& f, std::ostream* os) {
  *os << f.reason << ":";
  for (const std::string& id : f.ids) *os << " " << id;
}

TEST(findDuplicates, GroupsEachPersonWithTheReasons) {
  std::vector<json> cards = {
      card("a1", "Шахзод Турсунов", "+998 90 123-45-67"),
      card("b1", "Гульнора Каримова", "+998 91 000 00 01"),
      card("a2", "Tursunov Shaxzod", ""),           // name only
      card("c1", "Ёқубов Ўткир", ""),               //
      card("b2", "Лола", "(91) 000-00-01"),         // phone only
      card("c2", "Yakubov Utkir", ""),              // a near spelling
      card("d1", "Gulnoza Karimova", ""),           // another person
      card("a3", "Shahzod Tursunov", "901234567"),  // name and phone
      card("e1", "Шахзод", "+998 93 555 55 55"),    // a first name alone
      card("e2", "Шахзод", ""),                     //
      card("f1", "Бахтиёр Турсунов", "12-34-56"),   // too short a phone
      card("f2", "Камола Турсунова", "12-34-56"),   //
      card("g1", "Сабиров Айбек", ""),              // vowels apart in both words
      card("g2", "Sobirov Oybek", ""),              //
  };
  // Groups come in the order of their first card. The first reason is 1 | 2 = 3: a2 is linked by
  // name, a3 by both. Gulnoza and Gulnora differ by one letter but must not be joined.
  std::vector<Found> want = {
      {{"a1", "a2", "a3"}, "имя и телефон"},
      {{"b1", "b2"}, "телефон"},
      {{"c1", "c2"}, "имя"},
      {{"g1", "g2"}, "имя"},
  };
  EXPECT_EQ(found(cards), want);
}

TEST(findDuplicates, TelegramAndSectionsAndPlaceholders) {
  // Same name and phone as s1; only the section letter put before each key, 'v' against 't', keeps
  // them apart.
  json visa = card("v1", "Шахзод Турсунов", "+998 90 123 45 67");
  visa["kind"] = "visa";
  json chat1 = card("t1", "Анна", ""), chat2 = card("t2", "Мадина", "");
  chat1["tgChat"] = 5551;
  chat2["tgChat"] = 5551;
  json nick1 = card("n1", "Ира", ""), nick2 = card("n2", "Ирина", "");
  // Both nicks become the key "irina_k": lower case first, then the prefixes cut.
  nick1["tg"] = "@Irina_K";
  nick2["tg"] = "https://t.me/irina_k";
  std::vector<json> cards = {
      card("s1", "Шахзод Турсунов", "+998 90 123 45 67"),
      visa,  // a visa card: another section
      chat1,
      chat2,
      nick1,
      nick2,
      card("p1", "Заявка: Instagram", ""),
      card("p2", "Заявка: Instagram", ""),
      card("p3", "Подписчик Telegram", ""),
      card("p4", "Подписчик Telegram", ""),
  };
  std::vector<Found> want = {
      {{"t1", "t2"}, "Telegram"},
      {{"n1", "n2"}, "Telegram"},
  };
  EXPECT_EQ(found(cards), want);
}

// Links through different cards join one group: a-b by phone, b-c by the name in another
// spelling, c-d by the Telegram nick.
TEST(findDuplicates, ChainsJoinOneGroup) {
  json c = card("c", "Rustam Aliyev", ""), d = card("d", "Р. А.", "");
  c["tg"] = "rustam_a";
  d["tg"] = "@rustam_a";
  std::vector<json> cards = {card("a", "Рустам", "+998 97 111 22 33"),
                             card("b", "Рустам Алиев", "97 111 22 33"), c, d};
  // The bits of the three links gather in one root: 2 | 1 | 4 = 7, the last reason text.
  std::vector<Found> want = {{{"a", "b", "c", "d"}, "имя, телефон и Telegram"}};
  EXPECT_EQ(found(cards), want);
}

TEST(findDuplicates, NothingInAListOfDifferentPeople) {
  EXPECT_TRUE(found({}).empty());
  // Karimov and Karimova differ by one last letter, and the two phones by one digit; neither may
  // link them.
  EXPECT_TRUE(
      found({card("a", "Анвар Каримов", "+998 90 111 11 11"),
             card("b", "Анвар Каримова", "+998 90 111 11 12"), card("c", "Азиз Каримов", "")})
          .empty());
}

}  // namespace
}  // namespace kr
