// The author-tour routes through HTTP: stored forms, revision, rights, journal, failed saves
// and the daily copy.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Exercises the author-tour routes over HTTP against a running cloud server and compares replies
// with the stored JSON, the daily copy and the journal. The fixture signs in a head and two
// employees, and each test starts from its own new server. Tours go in through add and put, while
// list, rev and history read the state back, so a test can check that a save moved all of them
// together or that a refusal moved none. Later tests block the disk or damage the file to see what
// memory and the folder hold afterwards.
const char* kFile = "Лавента - авторские туры.json";
const std::string kNbsp = "\u00a0";

struct GroupsApi : ::testing::Test {
  void SetUp() override {
    // The head's token comes first because it authorises creating the two accounts, and an
    // employee can log in only once the account exists.
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
              200);
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Олег"}, {"password", "1234"}})->status,
              200);
    vera = s.login("Вера", "1234");
    oleg = s.login("Олег", "1234");
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
  // method that returns json.
  json add(const std::string& token, const json& group) {
    auto r = s.call("POST", "/api/groups", token, group);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["group"];
  }
  // Pass the expected status to test a refusal; the whole reply comes back, so a caller can read
  // either "group" and "rev" or "error".
  json put(const std::string& token, const std::string& id, const json& group, int status = 200) {
    auto r = s.call("PUT", "/api/groups/" + id, token, group);
    EXPECT_EQ(r->status, status) << r->body;
    return body(r);
  }
  json list() { return body(s.call("GET", "/api/groups", vera)); }
  int64_t rev() { return body(s.call("GET", "/api/rev", vera))["rev"]; }
  // Items come newest first: hist[0] is the latest action on that tour.
  json history(const std::string& id) {
    return body(s.call("GET", "/api/log?id=" + id, vera))["items"];
  }
  std::string backupCopy() const {
    return s.file("Резервные копии") + "/авторские туры " + localDate(nowMs()) + ".json";
  }
  CloudServer s;
  std::string head, vera, oleg;
};

TEST_F(GroupsApi, CreateStoresCleanTourRaisesRevAndKeepsDailyCopy) {
  // With no tour saved yet the list is an empty array, not null.
  EXPECT_EQ(list()["groups"], json::array());
  int64_t r0 = rev();
  // The body deliberately carries values the server must not take over: its own id, a creation
  // time of 1 and a foreign author. The status "open" comes back as "sale" and the padded title
  // comes back trimmed.
  json g = add(vera, {{"id", "mine"},
                      {"title", " Стамбул "},
                      {"price", 1500},
                      {"status", "open"},
                      {"seats", 20},
                      {"created", 1},
                      {"createdBy", "X"},
                      {"members", {{{"name", "Иван"}, {"price", 1500}}}}});
  std::string id = g["id"];
  EXPECT_EQ(id.size(), 12u);
  EXPECT_NE(id, "mine");
  EXPECT_EQ(g["title"], "Стамбул");
  EXPECT_EQ(g["status"], "sale");
  EXPECT_EQ(g["currency"], "$");
  EXPECT_EQ(g["createdBy"], "Вера");
  EXPECT_EQ(g["updatedBy"], "Вера");
  // A first save stamps both times with the same moment; being above 1 shows that the time sent by
  // the client was dropped.
  EXPECT_EQ(g["created"], g["updated"]);
  EXPECT_GT(g["created"].get<int64_t>(), 1);
  EXPECT_EQ(g["members"][0]["addedBy"], "Вера");
  EXPECT_EQ(g["members"][0]["id"].get<std::string>().size(), 10u);
  EXPECT_EQ(rev(), r0 + 1);

  json l = list();
  EXPECT_EQ(l["rev"], r0 + 1);
  // The reply to a create and the listed tour must be identical, so a client can use the reply
  // without loading the list again.
  EXPECT_EQ(l["groups"], json::array({g}));
  std::string file = test::readAll(s.file(kFile));
  // Compares raw text, not parsed JSON, because the one-space indent and the key order, id before
  // title, are part of the stored form.
  EXPECT_TRUE(file.starts_with("[\n {\n  \"id\": \"" + id + "\",\n  \"title\": \"Стамбул\",\n"))
      << file;
  EXPECT_EQ(test::readAll(backupCopy()), file);

  // A second save the same day replaces that day's copy.
  json changed = g;
  changed["title"] = "Анталья";
  // Oleg did not create this tour, yet his change is accepted; only deletion depends on who
  // created it.
  put(oleg, id, changed);
  EXPECT_EQ(test::readAll(backupCopy()), test::readAll(s.file(kFile)));
  EXPECT_NE(test::readAll(backupCopy()).find("Анталья"), std::string::npos);
  // Each matching name adds 1. The name holds the date and no time, so two saves on one day must
  // still give one copy.
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(s.file("Резервные копии"))) {
    copies += e.path().filename().string().starts_with("авторские туры ");
  }
  EXPECT_EQ(copies, 1);

  // After a restart the title can come only from disk, which shows that the change was written and
  // not just held in memory.
  s.restart();
  EXPECT_EQ(list()["groups"][0]["title"], "Анталья");
}

TEST_F(GroupsApi, RefusedBodiesChangeNothing) {
  int64_t r0 = rev();
  // Bodies are kept as raw text so that malformed JSON can be sent too. A price given as the
  // string "100" is refused, not converted, and a title of two spaces counts as empty.
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"not json", "Неверные данные"},
      {"[]", "Неверные данные"},
      {R"({"title":"T","price":"100"})", "Неверные данные"},
      {R"({"title":"  "})", "Укажите название тура"},
      {R"({"title":"T","seats":1001})", "Проверьте цену и количество мест"},
      {R"({"title":"T","members":[{"name":""}]})", "Укажите имя участника"},
  };
  for (const Case& c : cases) {
    auto r = s.client->Post("/api/groups", {{"X-Token", vera}}, c.body, "application/json");
    EXPECT_EQ(r->status, 400) << c.body;
    EXPECT_EQ(body(r)["error"], c.error) << c.body;
  }
  // Six refusals leave the revision where it was, and the tours file is not even created.
  EXPECT_EQ(rev(), r0);
  EXPECT_FALSE(test::exists(s.file(kFile)));
  EXPECT_EQ(s.call("GET", "/api/groups")->status, 401);
}

TEST_F(GroupsApi, ChangeKeepsIdentityAndJournalsParticipantsAndPayments) {
  // The participant and payment get known ids, so that the journal's "sub" can be checked by value
  // later.
  json g = add(vera, {{"title", "Стамбул"},
                      {"price", 1500},
                      {"members",
                       {{{"id", "m1"},
                         {"name", "Иван"},
                         {"price", 1500},
                         {"payments", {{{"id", "p1"}, {"amount", 500}}}}}}}});
  std::string id = g["id"];
  // An array is not a valid tour, but the unknown id is reported first: the answer is 404, not the
  // 400 that a create gives for "[]".
  EXPECT_EQ(put(vera, "nope", json::array(), 404)["error"],
            "Тур не найден — возможно, его удалили");

  json next = g;
  // Identity fields are forged along with a real change, the second payment. The forgeries must be
  // dropped without an error and without journal lines of their own.
  next["id"] = "other";
  next["created"] = 5;
  next["createdBy"] = "Олег";
  next["members"][0]["payments"].push_back({{"id", "p2"}, {"amount", 500}, {"method", "наличные"}});
  int64_t r0 = rev();
  json saved = put(oleg, id, next);
  EXPECT_EQ(saved["rev"], r0 + 1);
  EXPECT_EQ(saved["group"]["id"], id);
  EXPECT_EQ(saved["group"]["created"], g["created"]);
  EXPECT_EQ(saved["group"]["createdBy"], "Вера");
  EXPECT_EQ(saved["group"]["updatedBy"], "Олег");
  // The payment was sent without "by"; the server fills in the employee who sent it.
  EXPECT_EQ(saved["group"]["members"][0]["payments"][1]["by"], "Олег");

  json hist = history(id);
  ASSERT_EQ(hist.size(), 2u);
  EXPECT_EQ(hist[0]["u"], "Олег");
  EXPECT_EQ(hist[0]["a"], "pay");
  EXPECT_EQ(hist[0]["k"], "group");
  EXPECT_EQ(hist[0]["n"], "Стамбул");
  EXPECT_EQ(hist[0]["sub"], "m1");
  // The sum is the participant's total after the change: 500 + 500 = 1000 of 1500. Thousands are
  // split by a non-breaking space, so an ordinary space here would not match.
  EXPECT_EQ(hist[0]["d"],
            "Оплата $500 от Иван (наличные) · оплачено $1" + kNbsp + "000 из $1" + kNbsp + "500");
  EXPECT_EQ(hist[1]["a"], "create");
  EXPECT_EQ(hist[1]["d"], "Создан авторский тур");

  // Starts from the saved tour, which holds both payments, so that the price is the only
  // difference to be journaled.
  next = saved["group"];
  next["price"] = 1700;
  put(vera, id, next);
  // Still built on the same object: its price of 1700 is already stored, so this save differs only
  // in title and seats.
  next["title"] = "Анталья";
  next["seats"] = 12;
  put(vera, id, next);
  hist = history(id);
  EXPECT_EQ(hist[1]["a"], "price");
  EXPECT_EQ(hist[1]["d"], "💰 Цена на человека: $1" + kNbsp + "500 → $1" + kNbsp + "700");
  EXPECT_EQ(hist[0]["a"], "update");
  EXPECT_EQ(hist[0]["n"], "Анталья");
  // Several plain fields changed in one save share one line, joined by "; ". Seats were never sent
  // before and count as 0. The line's name is already the new title.
  EXPECT_EQ(hist[0]["d"], "Название: Стамбул → Анталья; Мест: 0 → 12");
  EXPECT_EQ(hist.size(), 4u);
}

TEST_F(GroupsApi, DeleteRights) {
  json mine = add(vera, {{"title", "Свой"}});
  json other = add(oleg, {{"title", "Чужой"}});
  auto refused = s.call("DELETE", "/api/groups/" + other["id"].get<std::string>(), vera);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(body(refused)["error"],
            "Удалить тур может только руководитель или тот, кто его создал");
  // Read after the refused attempt, so the next check measures the successful delete alone.
  int64_t r0 = rev();
  auto own = s.call("DELETE", "/api/groups/" + mine["id"].get<std::string>(), vera);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(body(own), (json{{"rev", r0 + 1}}));
  EXPECT_EQ(s.call("DELETE", "/api/groups/" + other["id"].get<std::string>(), head)->status, 200);
  // Deleting a tour that is already gone is no error: the answer is 204 with an empty body, so a
  // repeated request does no harm.
  auto none = s.call("DELETE", "/api/groups/" + other["id"].get<std::string>(), head);
  EXPECT_EQ(none->status, 204);
  EXPECT_EQ(none->body, "");
  EXPECT_EQ(list()["groups"], json::array());
  // The journal outlives the tour, and the entry keeps the title because it can no longer be
  // looked up.
  json hist = history(other["id"]);
  EXPECT_EQ(hist[0]["a"], "delete");
  EXPECT_EQ(hist[0]["u"], "Анна");
  EXPECT_EQ(hist[0]["n"], "Чужой");
  EXPECT_EQ(hist[0]["d"], "Авторский тур удалён");
}

TEST_F(GroupsApi, FailedSaveIsUndoneInMemory) {
  json g = add(vera, {{"title", "Стамбул"}});
  std::string id = g["id"];
  // The reference state is taken while saving still works; the three failures below are measured
  // against it.
  int64_t r0 = rev();
  std::string before = test::readAll(s.file(kFile));
  // Must come after the first save, which has to succeed. A directory cannot be opened for writing
  // as a file, even by root, whom permission bits would not stop.
  std::filesystem::create_directory(s.file(std::string(kFile) + ".tmp"));  // writes now fail

  auto created = s.call("POST", "/api/groups", vera, {{"title", "Новый"}});
  EXPECT_EQ(created->status, 500);
  EXPECT_TRUE(body(created)["error"].get<std::string>().starts_with("Не удалось сохранить: "));
  json changed = g;
  changed["title"] = "Анталья";
  std::string err = put(vera, id, changed, 500)["error"];
  EXPECT_TRUE(err.starts_with("Не удалось сохранить: ")) << err;
  EXPECT_EQ(s.call("DELETE", "/api/groups/" + id, vera)->status, 500);

  // The list must equal the tour as first saved: the failed create is gone, the title is back and
  // the failed delete has returned the tour. The revision and the journal stay put too, so clients
  // are not told of changes that did not last.
  EXPECT_EQ(list()["groups"], json::array({g}));
  EXPECT_EQ(rev(), r0);
  EXPECT_EQ(test::readAll(s.file(kFile)), before);
  EXPECT_EQ(history(id).size(), 1u);
}

TEST_F(GroupsApi, UnreadableFileIsKeptAside) {
  add(vera, {{"title", "Стамбул"}});
  // The file is damaged while the server is down, so the next start is the first to read it.
  s.kill();
  test::writeText(s.file(kFile), "[{\"title\": broken");
  s.start();
  EXPECT_EQ(list()["groups"], json::array());
  // This save writes the tours file anew, so the damaged text survives only if it was set aside
  // before.
  add(vera, {{"title", "Новый"}});
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(s.dir.path)) {
    std::string name = e.path().filename().string();
    // Matched by prefix because the rest of the name is not fixed here; the content must be kept
    // byte for byte.
    if (name.starts_with(std::string(kFile) + ".broken-")) {
      kept++;
      EXPECT_EQ(test::readAll(e.path().string()), "[{\"title\": broken");
    }
  }
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace kr
