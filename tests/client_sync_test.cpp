// Working on the same clients together: versions, merged saves, conflicts and change lists.
#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

struct ClientSync : ::testing::Test {
  void SetUp() override {
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Сардор Алиев"}, {"password", "1234"}})
                  ->status,
              200);
    agent = s.login("Сардор Алиев", "1234");
  }
  json add(const json& client) {
    auto r = s.call("POST", "/api/clients", agent, client);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["client"];
  }
  // A PUT of `client` as changed by `change`; the reply's body.
  json save(const std::string& token, json client, const json& change, int status = 200) {
    client.update(change);
    auto r = s.call("PUT", "/api/clients/" + client["id"].get<std::string>(), token, client);
    EXPECT_EQ(r->status, status) << r->body;
    return body(r);
  }
  json stored(const std::string& id) {
    json list = body(s.call("GET", "/api/clients", head));
    for (const json& c : list["clients"]) {
      if (c["id"] == id) return c;
    }
    return nullptr;
  }
  int64_t rev() { return body(s.call("GET", "/api/rev", head))["rev"]; }
  json since(int64_t r) {
    return body(s.call("GET", "/api/clients?since=" + std::to_string(r), head));
  }
  std::string file() { return test::readAll(s.file("Лавента - данные.json")); }

  CloudServer s;
  std::string head, agent;
};

// The head's card was opened before the agent recorded a sale; the head then sets a reminder.
TEST_F(ClientSync, SaveFromOlderCopyKeepsTheColleaguesChange) {
  json opened = add({{"name", "Азиз Рахимов"}, {"status", "new"}, {"notes", "хочет в Дубай"}});
  EXPECT_EQ(opened["ver"], rev());
  json sale = save(
      agent, opened,
      {{"status", "bought"}, {"tour", "Дубай"}, {"price", "1200"}, {"notes", "предоплата 300"}});
  EXPECT_EQ(sale["client"]["ver"], sale["rev"]);

  json merged = save(head, opened, {{"remind", "2026-12-20"}})["client"];
  EXPECT_EQ(merged["status"], "bought");
  EXPECT_EQ(merged["tour"], "Дубай");
  EXPECT_EQ(merged["price"], "1200");
  EXPECT_EQ(merged["agent"], "Сардор Алиев");
  EXPECT_EQ(merged["notes"], "предоплата 300");
  EXPECT_EQ(merged["remind"], "2026-12-20");
  EXPECT_EQ(merged["updatedBy"], "Анна");
  EXPECT_EQ(merged["ver"], rev());
  EXPECT_EQ(stored(opened["id"]), merged);

  // The head's journal line names only what the head changed.
  json lines = body(s.call("GET", "/api/log?id=" + opened["id"].get<std::string>(), head))["items"];
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["u"], "Анна");
  EXPECT_NE(lines[0]["d"].get<std::string>().find("Напоминание"), std::string::npos) << lines[0];
  for (const json& l : lines) {
    if (l["u"] == "Анна") {
      EXPECT_EQ(l["d"].get<std::string>().find("Купил"), std::string::npos) << l;
    }
  }
}

TEST_F(ClientSync, SameFieldChangedTwiceIsAConflictAndNothingIsWritten) {
  json opened = add({{"name", "Азиз"}, {"notes", "старое"}, {"phone", "+998901234567"}});
  save(agent, opened, {{"notes", "предоплата 300"}, {"price", "900"}});
  int64_t before = rev();
  std::string bytes = file();

  json mine = opened;
  mine.update({{"notes", "перезвонить"}, {"phone", "+998907654321"}});
  auto r = s.call("PUT", "/api/clients/" + opened["id"].get<std::string>(), head, mine);
  ASSERT_EQ(r->status, 409) << r->body;
  json reply = body(r);
  EXPECT_EQ(reply["error"],
            "Пока карточка была открыта, её изменил Сардор Алиев: Заметки. Выберите, что "
            "оставить, и сохраните снова");
  EXPECT_EQ(reply["conflicts"], json::array({"notes"}));
  EXPECT_EQ(reply["client"], stored(opened["id"]));
  EXPECT_EQ(rev(), before);
  EXPECT_EQ(file(), bytes);

  // The page chose, and saves again from the version it was shown.
  json again = save(head, reply["client"], {{"notes", "перезвонить"}, {"phone", "+998907654321"}});
  EXPECT_EQ(again["client"]["notes"], "перезвонить");
  EXPECT_EQ(again["client"]["price"], "900");
}

// Saves without a version (older pages, the external API) and saves from the current version
// replace the record as before; a version the server no longer knows cannot be merged.
TEST_F(ClientSync, VersionRulesOfASave) {
  json c = add({{"name", "Азиз"}, {"notes", "a"}, {"tour", "Стамбул"}});
  json current = save(agent, c, {{"price", "500"}})["client"];

  json noVer = c;
  noVer.erase("ver");
  EXPECT_FALSE(save(head, noVer, {{"notes", "b"}})["client"].contains("price"));  // as before

  current = stored(c["id"]);
  json exact = save(head, current, {{"notes", "c"}, {"ver", current["ver"]}})["client"];
  EXPECT_EQ(exact["notes"], "c");
  EXPECT_GT(exact["ver"].get<int64_t>(), current["ver"].get<int64_t>());

  // Unknown base: every key where the page differs from the stored record is a conflict.
  json unknown = save(head, exact, {{"ver", 12345}, {"notes", "d"}, {"tour", "Анталья"}}, 409);
  EXPECT_EQ(unknown["conflicts"], json::array({"notes", "tour"}));
  json same = save(head, exact, {{"ver", 12345}})["client"];  // nothing differs: nothing to lose
  EXPECT_EQ(same["notes"], "c");

  // A page cannot set a version on a new client.
  json made = add({{"name", "Новый"}, {"ver", 1}});
  EXPECT_EQ(made["ver"], rev());
}

TEST_F(ClientSync, ChangeListsSinceARevision) {
  json a = add({{"name", "A"}});
  json b = add({{"name", "B"}});
  json c = add({{"name", "C"}});
  int64_t r0 = rev();
  json full = body(s.call("GET", "/api/clients", head));
  EXPECT_FALSE(full.contains("full"));  // without `since`, today's reply
  EXPECT_FALSE(full.contains("deleted"));
  EXPECT_EQ(full["clients"].size(), 3u);

  json nothing = since(r0);
  EXPECT_EQ(nothing["clients"], json::array());
  EXPECT_EQ(nothing["deleted"], json::array());
  EXPECT_EQ(nothing["full"], false);
  EXPECT_EQ(nothing["rev"], r0);
  EXPECT_EQ(nothing["kpi"], 10);

  json d = add({{"name", "D"}});
  json a2 = save(agent, a, {{"notes", "x"}})["client"];
  ASSERT_EQ(s.call("DELETE", "/api/clients/" + b["id"].get<std::string>(), head)->status, 200);
  json delta = since(r0);
  EXPECT_EQ(delta["clients"], json::array({a2, d}));  // store order
  EXPECT_EQ(delta["deleted"], json::array({b["id"]}));
  EXPECT_EQ(delta["full"], false);
  EXPECT_EQ(delta["rev"], rev());
  EXPECT_EQ(since(r0 + 1)["clients"], json::array({a2}));

  // A revision the server cannot answer for: the whole list.
  for (int64_t r : {int64_t{1}, rev() + 100}) {
    json whole = since(r);
    EXPECT_EQ(whole["full"], true) << r;
    EXPECT_EQ(whole["clients"].size(), 3u) << r;
    EXPECT_FALSE(whole.contains("deleted"));
  }
  for (const char* bad : {"abc", "-1", "12x"}) {
    auto r = s.call("GET", std::string("/api/clients?since=") + bad, head);
    EXPECT_EQ(r->status, 400) << bad;
    EXPECT_EQ(body(r)["error"], "Неверный номер версии списка");
  }

  // An import starts again: older revisions get the whole list, and imported clients carry
  // no version until they change.
  int64_t beforeImport = rev();
  auto imp = s.client->Post("/api/import", {{"X-Token", head}},
                            R"([{"id":"i1","name":"I","ver":99999999999999}])", "application/json");
  ASSERT_EQ(imp->status, 200);
  EXPECT_EQ(since(beforeImport)["full"], true);
  EXPECT_FALSE(stored("i1").contains("ver"));
  EXPECT_EQ(since(rev())["full"], false);

  // Versions outlive a restart, and a revision of the previous run gets the whole list.
  int64_t lastRun = rev();
  json i1 = save(head, stored("i1"), {{"notes", "y"}})["client"];
  s.restart();
  EXPECT_EQ(stored("i1")["ver"], i1["ver"]);
  EXPECT_EQ(since(lastRun)["full"], true);
}

}  // namespace
}  // namespace kr
