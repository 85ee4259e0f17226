/*
 * Checks the pure helpers behind mailings (phone keys, hashtags, filter, greeting, JSON record) by
 * comparing input tables with exact results. The last test goes through the file instead: it
 * writes a mailings file into a temporary data folder, makes a fresh Mailings current and reads it
 * back through recentBcasts.
 */
#include "telegram/broadcast.h"

#include <gtest/gtest.h>

#include "core/tg_text.h"
#include "telegram/client_chat.h"
#include "telegram/subscribers.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// Ten or more digits lose their front, so "0901234567" and the +998 form meet in one key; shorter
// numbers stay whole. handleContact refuses keys under seven digits, so "1234567" would pass there
// and "12-34-56" would not.
TEST(contactPhoneKey, KeepsTheLastNineOfNineOrMoreDigits) {
  struct Case {
    const char* phone;
    const char* key;
  } cases[] = {
      {"+998 (90) 123-45-67", "901234567"},
      {"90 123 45 67", "901234567"},
      {"+7 991 112-23-34", "911122334"},
      {"0901234567", "901234567"},
      {"1234567", "1234567"},
      {"12-34-56", "123456"},
      {"тел. ٣٤٥ 12", "12"},  // only ASCII digits count
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(contactPhoneKey(k.phone), k.key) << k.phone;
}

// A tag ends at the first character that is not a letter, digit or "_", so "#Турцию,#море!" gives
// two; a lone "#" gives none, and `name` is not searched.
TEST(clientTags, LowerCasedFromTagsWishTourAndNotes) {
  json c = {{"tags", "#Дубай #SEA_2025"},
            {"wish", "хочу в #Турцию,#море!"},
            {"tour", "#ОАЭ"},
            {"notes", "# не тег, #1"},
            {"name", "#имя"},
            {"phone", 5}};
  EXPECT_EQ(clientTags(c),
            (std::set<std::string>{"#дубай", "#sea_2025", "#турцию", "#море", "#оаэ", "#1"}));
  EXPECT_TRUE(clientTags(json::object()).empty());
}

TEST(match, KindStatusAndTagConditionsTogether) {
  json tour = {{"tags", "#Дубай"}};  // no status counts as "new"
  json visa = {{"kind", "visa"}, {"status", "bought"}, {"notes", "#дубай"}};
  // Within one condition a single hit is enough: {"lost", "bought"} accepts a bought client.
  // Filter tags are lower-cased before comparing, but one without "#" matches nothing, and a
  // client without a kind counts as "tour".
  struct Case {
    MailingFilter f;
    bool tour, visa;
  } cases[] = {
      {{}, true, true},
      {{{}, "all", {}}, true, true},
      {{{}, "tour", {}}, true, false},
      {{{}, "visa", {}}, false, true},
      {{{}, "", {"new"}}, true, false},
      {{{}, "", {"lost", "bought"}}, false, true},
      {{{"#ДУБАЙ"}, "", {}}, true, true},
      {{{"дубай"}, "", {}}, false, false},
      {{{"#нет", "#дубай"}, "visa", {"bought"}}, false, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(match(k.f, tour), k.tour);
    EXPECT_EQ(match(k.f, visa), k.visa);
  }
}

TEST(withName, EveryPlaceholderBecomesTheFirstWord) {
  EXPECT_EQ(withName("{имя}, привет! {имя}?", "  Анна Ким "), "Анна, привет! Анна?");
  // An empty name leaves the punctuation around the placeholder in place.
  EXPECT_EQ(withName("{имя}, привет", ""), ", привет");
  EXPECT_EQ(withName("{Имя} {имя", "Анна"), "{Имя} {имя");
}

TEST(subDone, AddressesTheFirstWordEscaped) {
  EXPECT_TRUE(subDone("<Лола> Юсупова").starts_with("✅ Спасибо, &lt;Лола&gt;! Вы подписаны"));
  EXPECT_TRUE(subDone(" ").starts_with("✅ Спасибо! Вы подписаны"));
}

TEST(encodeBcast, FieldOrderAndEmptyOptionalsLeftOut) {
  Bcast b;
  b.id = "0123456789";
  b.at = 5;
  b.by = "Шеф";
  b.tags = {"#a"};
  b.text = "t";
  b.want = true;
  b.total = 3;
  // Comparing the dumped text pins the field order as well as the values.
  EXPECT_EQ(encodeBcast(b).dump(),
            R"({"id":"0123456789","at":5,"by":"Шеф","tags":["#a"],"kind":"","statuses":[],)"
            R"("text":"t","want":true,"total":3,"sent":0,"failed":0,"blocked":0,"wants":0,)"
            R"("done":false})");
  b.photo = "p.jpg";
  b.btnText = "b";
  b.btnUrl = "https://x";
  b.wantBy = {"c1"};
  b.err = "e";
  // Parsing into plain json sorts the keys, so the round trip below also shows that decoding goes
  // by name.
  json j = json::parse(encodeBcast(b).dump());
  EXPECT_EQ(j["photo"], "p.jpg");
  EXPECT_EQ(j["btnUrl"], "https://x");
  EXPECT_EQ(j["wantBy"], json::array({"c1"}));
  EXPECT_EQ(encodeBcast(decodeBcast(j)).dump(), encodeBcast(b).dump());
  // Values of another type fall back to their defaults instead of losing the record.
  Bcast odd = decodeBcast({{"id", 7}, {"sent", "3"}, {"tags", {"#a", 1}}, {"want", "yes"}});
  EXPECT_EQ(odd.id, "");
  EXPECT_EQ(odd.sent, 0);
  EXPECT_EQ(odd.tags, std::vector<std::string>{"#a"});
  EXPECT_FALSE(odd.want);
}

// Every run reads the mailings of its own data folder on first use, and a mailing a restart cut
// off is not resumed.
TEST(recentBcasts, ReadsTheFileOfTheCurrentMailingsOnFirstUse) {
  // The second round would see the first id again if the loaded list outlived its Mailings.
  for (std::string id : {"aaaaaaaaaa", "bbbbbbbbbb"}) {
    test::DataDirFixture data;
    Owned<Mailings> fresh;
    test::writeText(data.dir.file(kBcastFile),
                    R"([{"id":")" + id + R"(","done":false},{"id":"newest","done":true}])");
    std::vector<Bcast> got = recentBcasts(5);
    ASSERT_EQ(got.size(), 2u) << id;
    // The file is oldest first, the result newest first.
    EXPECT_EQ(got[0].id, "newest");
    EXPECT_EQ(got[1].id, id);
    EXPECT_TRUE(got[1].done);
  }
}

}  // namespace
}  // namespace kr
