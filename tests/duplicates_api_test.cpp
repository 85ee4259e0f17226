// The duplicate routes through HTTP: the groups a head is shown, and merging two cards in one
// write with one journal line.
#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Each test gets a new fixture, hence its own server and data folder, so the exact card counts
// below hold. The head reads duplicates and merges; Vera, an ordinary user, adds the cards and is
// refused both.
struct DuplicatesApi : ::testing::Test {
  void SetUp() override {
    // Must come first: headToken() also starts the server that the next calls need.
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
              200);
    vera = s.login("Вера", "1234");
  }
  std::string add(const json& client) {
    auto r = s.call("POST", "/api/clients", vera, client);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["client"]["id"];
  }
  json clients() { return body(s.call("GET", "/api/clients", head))["clients"]; }
  json find(const std::string& id) {
    for (const json& c : clients()) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  CloudServer s;
  std::string head, vera;
};

TEST_F(DuplicatesApi, GroupsForTheHeadOnly) {
  // The first card links the group: it shares a name with the third (other script, other word
  // order) and a phone with the fourth (no country code, other punctuation). Those two have
  // nothing in common with each other, yet all three must land in one group. Гульнора matches none
  // and must stay out.
  std::string a = add({{"name", "Шахзод Турсунов"}, {"phone", "+998 90 123 45 67"}});
  add({{"name", "Гульнора Каримова"}});
  std::string b = add({{"name", "Tursunov Shaxzod"}});
  std::string c = add({{"name", "Лола"}, {"phone", "90-123-45-67"}});
  EXPECT_EQ(s.call("GET", "/api/duplicates", vera)->status, 403);
  auto r = s.call("GET", "/api/duplicates", head);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r)["groups"], json::array({{{"ids", {a, b, c}}, {"reason", "имя и телефон"}}}));
}

TEST_F(DuplicatesApi, MergeAsksForDifferingFieldsThenJoinsInOneWrite) {
  // The pair covers each way a field can differ. Name and phone are filled differently on both
  // cards and need a choice; wish and docs are only on the dropped card and move over; notes are
  // on both but get joined, so they are no conflict.
  std::string keep = add({{"name", "Шахзод Турсунов"},
                          {"phone", "+998 90 123 45 67"},
                          {"notes", "звонил в мае"},
                          {"tags", "#дубай"}});
  std::string drop = add({{"name", "Shaxzod Tursunov"},
                          {"phone", "+998 93 000 00 00"},
                          {"wish", "Турция"},
                          {"notes", "просил скидку"},
                          {"docs", {"f1"}}});
  json merge = {{"keep", keep}, {"drop", drop}};
  EXPECT_EQ(s.call("POST", "/api/clients/merge", vera, merge)->status, 403);

  auto asked = s.call("POST", "/api/clients/merge", head, merge);
  ASSERT_EQ(asked->status, 409) << asked->body;
  EXPECT_EQ(body(asked)["conflicts"], json::array({"name", "phone"}));
  EXPECT_EQ(body(asked)["drop"]["wish"], "Турция");
  EXPECT_EQ(clients().size(), 2u) << "nothing merged without the choices";

  // Read right before the merge: it is the base for the rev + 1 check and for the `since` request
  // at the end.
  int64_t rev = body(s.call("GET", "/api/rev", head))["rev"];
  // Each choice names the card whose value wins: the name stays, the phone comes from the dropped
  // card.
  merge["choose"] = {{"name", "keep"}, {"phone", "drop"}};
  auto done = s.call("POST", "/api/clients/merge", head, merge);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(body(done)["rev"], rev + 1) << "one write for the change and the deletion";
  json list = clients();
  ASSERT_EQ(list.size(), 1u);
  const json& c = list[0];
  EXPECT_EQ(c["id"], keep);
  EXPECT_EQ(c["name"], "Шахзод Турсунов");
  EXPECT_EQ(c["phone"], "+998 93 000 00 00");
  EXPECT_EQ(c["wish"], "Турция");
  EXPECT_EQ(c["docs"], json::array({"f1"}));
  EXPECT_EQ(c["updatedBy"], "Анна");
  // Both notes come first, then a line with the values that lost: the dropped card's name and the
  // kept card's old phone, so neither is lost.
  EXPECT_EQ(c["notes"],
            "звонил в мае\nпросил скидку\nИз карточки «Shaxzod Tursunov»: Имя: Shaxzod Tursunov; "
            "Телефон: +998 90 123 45 67");
  EXPECT_EQ(body(done)["client"], c);

  json hist = body(s.call("GET", "/api/log?id=" + keep, head))["items"];
  ASSERT_FALSE(hist.empty());
  // The merge is expected as the first history item of the kept card.
  EXPECT_EQ(hist[0]["a"], "merge");
  EXPECT_EQ(hist[0]["u"], "Анна");
  EXPECT_EQ(hist[0]["d"], "Объединена с карточкой «Shaxzod Tursunov» (" + drop + ")");
  // Pages that synced before learn of the dropped card's deletion.
  json delta = body(s.call("GET", "/api/clients?since=" + std::to_string(rev), head));
  EXPECT_EQ(delta["deleted"], json::array({drop}));
}

TEST_F(DuplicatesApi, MergeRefusals) {
  // The names are equal, so the kind is what sets the two cards apart.
  std::string a = add({{"name", "Анвар Каримов"}});
  std::string v = add({{"name", "Анвар Каримов"}, {"kind", "visa"}});
  // The first body is a JSON string holding two brackets, not an empty array; either way it is not
  // an object. The second and last cases use the same pair of cards: the bad choice "both" is
  // reported ahead of the visa and tour mismatch. A missing `drop` gets the same answer as merging
  // a card with itself.
  struct Case {
    json body;
    int status;
    const char* error;
  } cases[] = {
      {"[]", 400, "Неверный запрос объединения карточек"},
      {{{"keep", a}, {"drop", v}, {"choose", {{"name", "both"}}}},
       400,
       "Неверный запрос объединения карточек"},
      {{{"keep", a}, {"drop", a}}, 400, "Выберите две разные карточки"},
      {{{"keep", a}}, 400, "Выберите две разные карточки"},
      {{{"keep", a}, {"drop", "nope"}}, 404, "Клиент не найден — возможно, его удалили"},
      {{{"keep", a}, {"drop", v}}, 400, "Карточку визы нельзя объединить с карточкой тура"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body.dump());
    auto r = s.call("POST", "/api/clients/merge", head, k.body);
    EXPECT_EQ(r->status, k.status) << r->body;
    EXPECT_EQ(body(r)["error"], k.error);
  }
  // Both cards remain, so no refused request removed one.
  EXPECT_EQ(clients().size(), 2u);
}

}  // namespace
}  // namespace kr
