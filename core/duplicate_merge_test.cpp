/*
 * Runs mergeDuplicate on two cards of one person built so that their fields are variously filled,
 * joined, contested or kept as they are. The tests go from a missing choice to a full merge and a
 * Telegram link taken over, and the last one uses two small cards for the default status. The
 * builders return fresh objects, so a test can change its own copy freely.
 */
#include "core/duplicate_merge.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

json kept() {
  return {{"id", "k1"},
          {"created", 100},
          {"createdBy", "Анна"},
          {"ver", 7},
          {"name", "Шахзод Турсунов"},
          {"phone", "+998 90 123 45 67"},
          {"wish", ""},
          {"notes", "звонил в мае"},
          {"tags", "#дубай #море"},
          {"docs", json::array({"f1"})},
          {"tgChat", 111},
          {"tgSub", "yes"}};
}

// Only name and phone need a choice against kept(): wish is empty there, tour, shots and leadIds
// are missing, tags, docs and notes are joined, and the second chat goes to the notes.
json dropped() {
  return {{"id", "d1"},
          {"created", 50},
          {"createdBy", "Борис"},
          {"ver", 9},
          {"name", "Shaxzod Tursunov"},
          {"phone", "+998 93 765 43 21"},
          {"wish", "Турция в июле"},
          {"tour", "Анталья"},
          {"notes", "просил скидку"},
          {"tags", "#море #турция"},
          {"docs", json::array({"f1", "f2"})},
          {"shots", json::array({"s1"})},
          {"leadIds", "m-5"},
          {"tgChat", 222},
          {"tgSub", "yes"}};
}

TEST(mergeDuplicate, DifferingFieldsNeedAChoice) {
  DuplicateMerge m = mergeDuplicate(kept(), dropped(), {{"name", Side::kept}});
  EXPECT_TRUE(m.client.is_null());
  EXPECT_EQ(m.conflicts, std::vector<std::string>{"phone"});
}

TEST(mergeDuplicate, FillsJoinsAndKeepsWhatAChoiceDrops) {
  DuplicateMerge m =
      mergeDuplicate(kept(), dropped(), {{"name", Side::kept}, {"phone", Side::dropped}});
  ASSERT_TRUE(m.conflicts.empty());
  const json& c = m.client;
  // The card's own keys and Telegram link are the kept card's.
  EXPECT_EQ(c["id"], "k1");
  // The dropped card is older (50) and has the higher version (9), yet neither counts.
  EXPECT_EQ(c["created"], 100);
  EXPECT_EQ(c["createdBy"], "Анна");
  EXPECT_EQ(c["ver"], 7);
  EXPECT_EQ(c["tgChat"], 111);
  EXPECT_EQ(c["name"], "Шахзод Турсунов");
  EXPECT_EQ(c["phone"], "+998 93 765 43 21");
  EXPECT_EQ(c["wish"], "Турция в июле");  // empty on the kept card
  EXPECT_EQ(c["tour"], "Анталья");        // missing on it
  EXPECT_EQ(c["tags"], "#дубай #море #турция");
  EXPECT_EQ(c["leadIds"], "m-5");
  EXPECT_EQ(c["docs"], json::array({"f1", "f2"}));
  EXPECT_EQ(c["shots"], json::array({"s1"}));
  // joinNotes gives the first two lines; the third lists what lost: the dropped name and the kept
  // phone, in key order, then chat 222, as 111 stays.
  EXPECT_EQ(c["notes"],
            "звонил в мае\nпросил скидку\nИз карточки «Shaxzod Tursunov»: Имя: Shaxzod Tursunov; "
            "Телефон: +998 90 123 45 67; чат Telegram 222, подписка на рассылку");
}

TEST(mergeDuplicate, TelegramComesOverWhenTheKeptCardHasNone) {
  json k = kept();
  k.erase("tgChat");
  k.erase("tgSub");
  json d = dropped();
  d["tgSubAt"] = 1700;
  d["notes"] = "звонил в мае";  // already in the kept card's notes
  DuplicateMerge m = mergeDuplicate(k, d, {{"name", Side::dropped}, {"phone", Side::kept}});
  ASSERT_TRUE(m.conflicts.empty());
  EXPECT_EQ(m.client["tgChat"], 222);
  EXPECT_EQ(m.client["tgSub"], "yes");
  EXPECT_EQ(m.client["tgSubAt"], 1700);
  EXPECT_EQ(m.client["name"], "Shaxzod Tursunov");
  // Chat 222 has moved to the card itself, so the line names no chat.
  EXPECT_EQ(m.client["notes"],
            "звонил в мае\nИз карточки «Shaxzod Tursunov»: Имя: Шахзод Турсунов; Телефон: "
            "+998 93 765 43 21");
}

// A card with no status is a new one: a sold dropped card is a difference to choose.
TEST(mergeDuplicate, MissingStatusCountsAsNew) {
  json k = {{"id", "k"}, {"name", "A B"}};
  json d = {{"id", "d"}, {"name", "A B"}, {"status", "bought"}, {"leadNew", true}};
  // leadNew is no conflict: the kept card lacks it, so true is simply filled in.
  EXPECT_EQ(mergeDuplicate(k, d, {}).conflicts, std::vector<std::string>{"status"});
  DuplicateMerge m = mergeDuplicate(k, d, {{"status", Side::dropped}});
  EXPECT_EQ(m.client["status"], "bought");
  EXPECT_EQ(m.client["leadNew"], true);
}

}  // namespace
}  // namespace kr
