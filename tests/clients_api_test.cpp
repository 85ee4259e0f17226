// The clients routes through HTTP: stored forms, server-kept keys, rights, journal, files.
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// gtest builds a new fixture for each test, so every test starts on its own server with no clients
// and three sessions: the head and two agents. The tests lean on that when they compare exact list
// sizes, revisions and plan values.
struct ClientsApi : ::testing::Test {
  void SetUp() override {
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
              200);
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Олег"}, {"password", "1234"}})->status,
              200);
    vera = s.login("Вера", "1234");
    oleg = s.login("Олег", "1234");
  }
  // Returns the record as the server stored it, with the id and the other keys it filled in. The
  // checks are EXPECT because gtest's ASSERT macros do not compile in a function that returns a
  // value.
  json add(const std::string& token, const json& client) {
    auto r = s.call("POST", "/api/clients", token, client);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["client"];
  }
  // A save as older pages and the external API make it: the record as sent, without the
  // version it was made from (merging saves have tests of their own).
  json put(const std::string& token, const std::string& id, json client, int status = 200) {
    // `client` is a copy, so the caller's record keeps its "ver". The type check is needed because
    // erasing by key throws on anything but an object, and one test sends an array here.
    if (client.is_object()) client.erase("ver");
    auto r = s.call("PUT", "/api/clients/" + id, token, client);
    EXPECT_EQ(r->status, status) << r->body;
    return body(r);
  }
  json list(const std::string& token) { return body(s.call("GET", "/api/clients", token)); }
  int64_t rev(const std::string& token) { return body(s.call("GET", "/api/rev", token))["rev"]; }
  // Lines come newest first, so index 0 is the latest change and the "added" line is last.
  json history(const std::string& id) {
    return body(s.call("GET", "/api/log?id=" + id, vera))["items"];
  }
  CloudServer s;
  std::string head, vera, oleg;
};

TEST_F(ClientsApi, NewClientGetsServerKeysAndIsStoredCompactly) {
  int64_t r0 = rev(vera);
  // Apart from the ordinary fields, the request claims keys that belong to the server, and a sale
  // for another agent. The checks below show which are overwritten and which are dropped.
  json c = add(vera, {{"name", "Иван"},
                      {"id", "mine"},
                      {"created", 1},
                      {"createdBy", "X"},
                      {"updatedBy", "X"},
                      {"tgSub", "yes"},
                      {"status", "bought"},
                      {"agent", "Олег"},
                      {"fbDate", "2025-03-01"},
                      {"extras", {{{"name", "виза"}, {"amount", "50"}}}}});
  EXPECT_EQ(c["id"].get<std::string>().size(), 12u);
  EXPECT_NE(c["id"], "mine");
  EXPECT_EQ(c["created"], c["updated"]);
  EXPECT_EQ(c["createdBy"], "Вера");
  EXPECT_EQ(c["updatedBy"], "Вера");
  EXPECT_EQ(c["agent"], "Вера");  // an agent cannot credit a sale to someone else
  EXPECT_FALSE(c.contains("tgSub"));
  EXPECT_EQ(c["extras"][0]["amount"], "50");
  EXPECT_EQ(rev(vera), r0 + 1);

  json l = list(vera);
  EXPECT_EQ(l["clients"], json::array({c}));
  EXPECT_EQ(l["rev"], r0 + 1);
  EXPECT_EQ(l["kpi"], 10);
  EXPECT_EQ(l["share"], 30);
  EXPECT_EQ(l["kpiPct"], 1);
  std::string file = test::readAll(s.file("Лавента - данные.json"));
  // With a single client the file is that record in brackets, so the comparison also fails if the
  // server stores a key that the reply does not show.
  EXPECT_EQ(file, "[" + c.dump() + "]");  // compact, keys sorted
  // The name of the backup copy is not assumed: the first entry listed in the folder is read.
  EXPECT_EQ(test::readAll(s.file("Резервные копии") + "/" +
                          std::filesystem::directory_iterator(s.file("Резервные копии"))
                              ->path()
                              .filename()
                              .string()),
            file);
  EXPECT_EQ(history(c["id"])[0]["d"], "Добавлен: Купил тур");

  EXPECT_EQ(body(s.call("POST", "/api/clients", vera, {{"name", "  "}}))["error"],
            "Укажите имя клиента");
  EXPECT_EQ(s.client->Post("/api/clients", {{"X-Token", vera}}, "[]", "application/json")->status,
            400);
  // Both refused requests, the blank name and the array body, must leave the revision where the
  // one successful add put it.
  EXPECT_EQ(rev(vera), r0 + 1);
}

TEST_F(ClientsApi, SaveKeepsServerKeysTakesLeadsAndReplacesRecord) {
  json c = add(vera, {{"name", "Иван"}, {"notes", "звонить вечером"}, {"leadNew", true}});
  std::string id = c["id"];
  // Sending "leadNew": false for a client stored with true is what takes the lead, so the saver,
  // Олег, becomes the owner. "notes" is left out on purpose, to show that an omitted key is
  // removed.
  json changed = {{"name", "Иван"}, {"leadNew", false}, {"tgSub", "yes"}, {"created", 5}};
  json saved = put(oleg, id, changed)["client"];
  EXPECT_EQ(saved["created"], c["created"]);
  EXPECT_EQ(saved["createdBy"], "Вера");
  EXPECT_EQ(saved["owner"], "Олег");
  EXPECT_EQ(saved["updatedBy"], "Олег");
  EXPECT_FALSE(saved.contains("tgSub"));
  EXPECT_FALSE(saved.contains("notes"));  // the page sends the whole record

  json kept = add(vera, {{"name", "Лид"}, {"leadNew", true}});
  // While "leadNew" is still true the lead is not taken, so a save sets no owner, even when the
  // head makes it.
  EXPECT_FALSE(
      put(head, kept["id"], {{"name", "Лид"}, {"leadNew", true}})["client"].contains("owner"));
  // Leaving "leadNew" out counts as taking the lead, just as sending false does.
  EXPECT_EQ(put(head, kept["id"], {{"name", "Лид"}})["client"]["owner"], "Анна");

  json missing = put(vera, "nope", {{"name", "x"}}, 404);
  EXPECT_EQ(missing["error"], "Клиент не найден — возможно, его удалили");
  // The missing client is answered before the body is looked at.
  EXPECT_EQ(put(vera, "nope", json::array(), 404)["error"],
            "Клиент не найден — возможно, его удалили");

  json hist = history(id);
  ASSERT_GE(hist.size(), 3u);
  // One save gave two lines: the taking of the lead was written first, then the field changes. The
  // attempted "created" and "tgSub" leave no trace in the journal.
  EXPECT_EQ(hist[0]["d"], "Заметки изменены; Ведёт: — → Олег");
  EXPECT_EQ(hist[1]["d"], "Взял заявку в работу");
  EXPECT_EQ(hist[2]["d"], "Добавлен: Интересуется");
}

TEST_F(ClientsApi, CreditedSaleStaysWithItsAgent) {
  json sale = add(oleg, {{"name", "Продажа"}, {"status", "bought"}});
  ASSERT_EQ(sale["agent"], "Олег");
  std::string id = sale["id"];
  // A colleague moves the sale back and sells it again, naming themselves or leaving it.
  for (const char* named : {"Олег", "Вера"}) {
    // Each step starts from the record as first sold. This works because `put` drops "ver"; with
    // the old version left in, later steps could be merged or refused as conflicts.
    json back = sale;
    back["status"] = "new";
    back["agent"] = named;
    EXPECT_EQ(put(vera, id, back)["client"]["agent"], "Олег") << named;
    back["status"] = "bought";
    EXPECT_EQ(put(vera, id, back)["client"]["agent"], "Олег") << named;
  }
  json cancelled = sale;
  cancelled["status"] = "lost";
  put(oleg, id, cancelled);
  // The sale was cancelled by its own agent and is now sold again by a colleague with no agent
  // named. The credit still goes back to Олег.
  json resold = sale;
  resold.erase("agent");
  EXPECT_EQ(put(vera, id, resold)["client"]["agent"], "Олег");
  resold["agent"] = "Вера";
  EXPECT_EQ(put(head, id, resold)["client"]["agent"], "Вера");  // the head re-credits

  // Before a sale an agent names nobody, so the colleague who sells is credited.
  json lead = add(vera, {{"name", "Интерес"}, {"agent", "Олег"}});
  EXPECT_FALSE(lead.contains("agent"));
  json mine = lead;
  // An agent naming themselves before the sale is ignored too; the credit appears only with the
  // status "bought".
  mine["agent"] = "Вера";
  EXPECT_FALSE(put(vera, lead["id"], mine)["client"].contains("agent"));
  mine["status"] = "bought";
  // The record names Вера but Олег saves the sale, so the credit follows the session and not the
  // "agent" key sent.
  EXPECT_EQ(put(oleg, lead["id"], mine)["client"]["agent"], "Олег");
  EXPECT_EQ(list(head)["clients"][1]["agent"], "Олег");
}

TEST_F(ClientsApi, JournalTextsOfChanges) {
  json c = add(vera, {{"name", "Иван"}, {"price", "1000"}, {"notes", "a"}});
  std::string id = c["id"];
  json next = c;
  next["price"] = "1 200";
  next["notes"] = "b";
  next["buyDate"] = "2025-03-01";
  put(vera, id, next);
  json hist = history(id);
  ASSERT_GE(hist.size(), 3u);
  // A price change gets a line of its own, written before the "update" line that gathers the other
  // fields. Prices appear as typed, dates are turned from 2025-03-01 into 01.03.2025, and for
  // notes only the fact of a change is recorded.
  EXPECT_EQ(hist[1]["a"], "price");
  EXPECT_EQ(hist[1]["d"], "💰 Цена: 1000 → 1 200");
  EXPECT_EQ(hist[0]["a"], "update");
  EXPECT_EQ(hist[0]["d"], "Дата продажи: — → 01.03.2025; Заметки изменены");
}

TEST_F(ClientsApi, DeleteRights) {
  json mine = add(vera, {{"name", "Свой"}});
  json other = add(oleg, {{"name", "Чужой"}});
  auto refused = s.call("DELETE", "/api/clients/" + other["id"].get<std::string>(), vera);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(body(refused)["error"],
            "Удалить клиента может только руководитель или тот, кто его добавил");
  EXPECT_EQ(s.call("DELETE", "/api/clients/" + mine["id"].get<std::string>(), vera)->status, 200);
  EXPECT_EQ(s.call("DELETE", "/api/clients/" + other["id"].get<std::string>(), head)->status, 200);
  auto none = s.call("DELETE", "/api/clients/nope", vera);
  // Deleting an unknown id succeeds with an empty reply, unlike a PUT to one, which answers 404.
  EXPECT_EQ(none->status, 204);
  EXPECT_EQ(none->body, "");
  EXPECT_EQ(list(vera)["clients"], json::array());
  // The history of a client outlives its card, and "n" keeps the name it had.
  json hist = history(mine["id"]);
  EXPECT_EQ(hist[0]["a"], "delete");
  EXPECT_EQ(hist[0]["d"], "Карточка удалена");
  EXPECT_EQ(hist[0]["n"], "Свой");
}

TEST_F(ClientsApi, PlanSettings) {
  // Each case breaks one limit. The share and percent cases send a valid "kpi" of 5 so that the
  // error can only come from the other field, and a missing "kpi" is refused like 0.
  struct Case {
    json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"kpi", 0}}, 400, "План должен быть от 1 до 1000 туров"},
      {json::object(), 400, "План должен быть от 1 до 1000 туров"},
      {{{"kpi", 1001}}, 400, "План должен быть от 1 до 1000 туров"},
      {{{"kpi", 5}, {"share", 101}}, 400, "Процент агенту должен быть от 0 до 100"},
      {{{"kpi", 5}, {"kpiPct", 50.5}}, 400, "Процент KPI должен быть от 0 до 50"},
  };
  for (const Case& c : cases) {
    auto r = s.call("PUT", "/api/settings", head, c.body);
    EXPECT_EQ(r->status, c.status) << c.body;
    EXPECT_EQ(body(r)["error"], c.error) << c.body;
  }
  EXPECT_EQ(s.call("PUT", "/api/settings", vera, {{"kpi", 5}})->status, 403);
  int64_t r0 = rev(head);
  // The upper-case "KPI" is accepted as "kpi", and 50 is the highest percent allowed. The revision
  // is r0 + 1, so this save counts as one change.
  json set =
      body(s.call("PUT", "/api/settings", head, {{"KPI", 15}, {"share", 40}, {"kpiPct", 50}}));
  EXPECT_EQ(set, (json{{"kpi", 15}, {"share", 40}, {"kpiPct", 50}, {"rev", r0 + 1}}));
  json again = body(s.call("PUT", "/api/settings", head, {{"kpi", 12}, {"share", nullptr}}));
  // A null "share" means "leave as it is", so the 40 set just before stays.
  EXPECT_EQ(again["share"], 40);
  EXPECT_EQ(again["kpi"], 12);
  // Settings live outside the clients file, which does not exist yet because no client was added.
  EXPECT_FALSE(std::filesystem::exists(s.file("Лавента - данные.json")));
}

TEST_F(ClientsApi, ImportReplacesListAndGivesMissingIds) {
  add(vera, {{"name", "Старый"}});
  // Four kinds of entry: an id to keep, no id, an empty id, and a record without even a name.
  std::string list3 =
      R"([{"name":"A","id":"keep1"},{"name":"B"},{"name":"C","id":""},{"tgSub":"yes"}])";
  EXPECT_EQ(s.client->Post("/api/import", {{"X-Token", vera}}, list3, "application/json")->status,
            403);
  auto bad =
      s.client->Post("/api/import", {{"X-Token", head}}, R"({"name":"A"})", "application/json");
  EXPECT_EQ(body(bad)["error"], "Это не файл копии клиентов");
  EXPECT_EQ(s.client->Post("/api/import", {{"X-Token", head}}, "[1]", "application/json")->status,
            400);
  // None of the refused imports touched the list: it still holds the one old client.
  EXPECT_EQ(list(head)["clients"].size(), 1u);

  ASSERT_EQ(s.client->Post("/api/import", {{"X-Token", head}}, list3, "application/json")->status,
            200);
  json got = list(head)["clients"];
  // Four and not five, because the import replaces the old client instead of adding to it.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]["id"], "keep1");
  EXPECT_EQ(got[1]["id"].get<std::string>().size(), 12u);
  EXPECT_EQ(got[2]["id"].get<std::string>().size(), 12u);
  EXPECT_EQ(got[3]["tgSub"], "yes");  // a restore brings everything back as it was
}

TEST_F(ClientsApi, FailedWriteKeepsChangeInMemoryAndRev) {
  add(vera, {{"name", "Первый"}});
  int64_t r0 = rev(vera);
  // A directory under the temporary file's name makes the server's next write fail, while its
  // memory and the rest of the folder stay usable.
  std::filesystem::create_directory(s.file("Лавента - данные.json.tmp"));
  auto r = s.call("POST", "/api/clients", vera, {{"name", "Второй"}});
  EXPECT_EQ(r->status, 500);
  EXPECT_TRUE(body(r)["error"].get<std::string>().starts_with("Не удалось записать файл данных: "));
  // The revision stays put although the new client is already in the list, since only a successful
  // write raises it.
  EXPECT_EQ(rev(vera), r0);
  EXPECT_EQ(list(vera)["clients"].size(), 2u);
  std::filesystem::remove(s.file("Лавента - данные.json.tmp"));
  // Once the path is free, the next save writes the whole list, so the client whose own write
  // failed reaches the disk as well. The three clients after the restart prove it.
  add(vera, {{"name", "Третий"}});
  s.restart();
  EXPECT_EQ(list(vera)["clients"].size(), 3u);
  EXPECT_GT(rev(vera), r0 + 1);  // set from the clock at load
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

// The whole list goes out compressed to a peer that accepts gzip, the same bytes as the plain
// reply once unpacked, with the "full" answer to an old revision and after every save its own.
TEST_F(ClientsApi, WholeListIsGzippedWhenAcceptedAndFollowsEverySave) {
  // Twenty records with 80 repeated characters each make a list that clearly shrinks under gzip,
  // and give the checks below clients 3 and 5 to change.
  for (int i = 0; i < 20; i++) {
    add(vera, {{"name", "Клиент " + std::to_string(i)}, {"notes", std::string(80, 'x')}});
  }
  httplib::Client raw("127.0.0.1", s.port);
  // This client leaves the body as sent, so the test can see the packed bytes; the other one
  // unpacks them as a browser would.
  raw.set_decompress(false);
  httplib::Client unpacking("127.0.0.1", s.port);
  auto get = [&](httplib::Client& c, const std::string& path, bool gzip) {
    httplib::Headers h = {{"X-Token", vera}};
    if (gzip) h.emplace("Accept-Encoding", "gzip");
    auto r = c.Get(path, h);
    EXPECT_TRUE(r && r->status == 200);
    return r;
  };
  // Revision 1 is too old for a change list, so the second path also returns the whole list,
  // marked with "full".
  for (const std::string path : {"/api/clients", "/api/clients?since=1"}) {
    // The second round runs after a save, so a packed reply kept from the first round would be
    // caught here.
    for (int round = 0; round < 2; round++) {
      auto plain = get(raw, path, false);
      EXPECT_FALSE(plain->has_header("Content-Encoding"));
      auto packed = get(raw, path, true);
      EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
      ASSERT_GE(packed->body.size(), 2u);
      // These two bytes open every gzip stream. The size check above must come first, as it stops
      // the test on a shorter body.
      EXPECT_EQ(packed->body.substr(0, 2), "\x1f\x8b");
      EXPECT_LT(packed->body.size(), plain->body.size());
      EXPECT_EQ(get(unpacking, path, true)->body, plain->body) << path;
      json list = json::parse(plain->body);
      EXPECT_EQ(list["rev"], rev(vera));
      EXPECT_EQ(list.contains("full"), path.find("since") != std::string::npos);
      // A save between two rounds: the next replies carry it.
      json c = list["clients"][3];
      c["notes"] = "раунд " + std::to_string(round);
      put(vera, c["id"], c);
      json after = json::parse(get(unpacking, path, true)->body);
      EXPECT_EQ(after["clients"][3]["notes"], c["notes"]);
      EXPECT_EQ(after["rev"], rev(vera));
    }
  }
  // Pages that reload together after a change share one compression, and each gets it whole.
  json c = list(vera)["clients"][5];
  c["notes"] = "все вместе";
  put(vera, c["id"], c);
  // Taken after the save and before the threads start, so it is the exact text that every page
  // must receive.
  std::string plain = get(raw, "/api/clients", false)->body;
  // Sized in advance so that each thread writes only to its own elements. That needs no lock as
  // long as the vectors are not resized while threads run.
  std::vector<std::string> bodies(6), encodings(6);
  std::vector<std::thread> pages;
  for (size_t i = 0; i < bodies.size(); i++) {
    pages.emplace_back([&, i] {
      httplib::Client page("127.0.0.1", s.port);
      httplib::Headers h = {{"X-Token", vera}, {"Accept-Encoding", "gzip"}};
      // A failed request leaves its strings empty, and the comparison after the join then reports
      // it.
      if (auto r = page.Get("/api/clients", h); r && r->status == 200) {
        bodies[i] = r->body;
        encodings[i] = r->get_header_value("Content-Encoding");
      }
    });
  }
  // The results may be read only after every thread has finished.
  for (std::thread& t : pages) t.join();
  for (size_t i = 0; i < bodies.size(); i++) {
    EXPECT_EQ(bodies[i], plain);
    EXPECT_EQ(encodings[i], "gzip");
  }
}

}  // namespace
}  // namespace kr
