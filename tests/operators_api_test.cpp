// The tour-operator routes through HTTP: the built-in list, replacing it, limits and rights.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Each test gets a fresh server with a head, Анна, and an agent, Вера: the head's token saves
// lists and Вера's token reads them back. A saved list is followed from the PUT answer to a later
// GET, to the JSON file and through a restart. While that file does not exist the built-in list is
// in force, so the tests of reading and of refused lists also check that no file has appeared.
const char* kFile = "Лавента - туроператоры.json";

struct OperatorsApi : ::testing::Test {
  // The head comes first because only that token can create Вера. If the ASSERT fails, SetUp
  // returns before the login and gtest skips the test body.
  void SetUp() override {
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
              200);
    vera = s.login("Вера", "1234");
  }
  json ops(const std::string& token) {
    return body(s.call("GET", "/api/operators", token))["operators"];
  }
  // Sends with the head's token and returns the answer unchecked, so accepted and refused lists
  // can both go through it.
  httplib::Result save(const json& list) {
    return s.call("PUT", "/api/operators", head, {{"operators", list}});
  }
  static json many(size_t n) {
    json list = json::array();
    for (size_t i = 0; i < n; i++) list.push_back({{"name", "Оператор " + std::to_string(i)}});
    return list;
  }
  CloudServer s;
  std::string head, vera;
};

TEST_F(OperatorsApi, BuiltInListUntilTheHeadSavesOne) {
  json list = ops(vera);
  // An ASSERT, because the lines below index up to list[11], the last of 12.
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0]["id"], "malva");
  EXPECT_EQ(list[0]["logo"], "ops/malva.png");
  EXPECT_EQ(list[0]["bg"], "#6A2C91");
  EXPECT_FALSE(list[0].contains("desc"));
  EXPECT_EQ(list[11]["name"], "AQUA Agency");
  for (const json& op : list) {
    EXPECT_TRUE(op["url"].get<std::string>().starts_with("https://")) << op;
    // The built-in logos are served from the embedded image folder.
    auto logo = s.client->Get("/img/" + op["logo"].get<std::string>());
    // An httplib result is empty when the request itself failed, so the test has to stop here
    // before the pointer is used.
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 200) << op["logo"];
    // P is not a hex digit, so the escape ends after 89: the literal is the byte 0x89 and then
    // PNG, as PNG files begin.
    EXPECT_TRUE(logo->body.starts_with("\x89PNG")) << op["logo"];
  }
  EXPECT_FALSE(test::exists(s.file(kFile)));
  EXPECT_EQ(s.call("GET", "/api/operators")->status, 401);
}

TEST_F(OperatorsApi, SaveCleansEntriesReplacesDuplicateIdsAndJournals) {
  // An empty list is valid when the head sends it, so this 403 can only come from Вера's rights.
  EXPECT_EQ(s.call("PUT", "/api/operators", vera, {{"operators", json::array()}})->status, 403);
  // Both entries claim the id "malva". The first also has spaces around its name, a link without a
  // scheme, a capital letter in the logo path and a three-digit colour.
  auto r = save({{{"id", "malva"},
                  {"name", " Malva "},
                  {"url", "malva.uz/search"},
                  {"logo", "ops/Malva.png"},
                  {"bg", "#fff"}},
                 {{"id", "malva"},
                  {"name", "Вторая"},
                  {"logo", "ops/malva.png"},
                  {"bg", "#FFAA00"},
                  {"desc", " Горящие туры "}}});
  ASSERT_EQ(r->status, 200) << r->body;
  json stored = body(r)["operators"];
  ASSERT_EQ(stored.size(), 2u);
  // Comparing the whole object shows that the unaccepted logo and colour were dropped, not stored
  // empty, and did not cause the list to be refused.
  EXPECT_EQ(stored[0],
            (json{{"id", "malva"}, {"name", "Malva"}, {"url", "https://malva.uz/search"}}));
  // The first entry with an id keeps it; a later duplicate stays in the list but gets a new id of
  // 12 characters.
  std::string second = stored[1]["id"];
  EXPECT_NE(second, "malva");
  EXPECT_EQ(second.size(), 12u);
  EXPECT_EQ(stored[1]["logo"], "ops/malva.png");
  EXPECT_EQ(stored[1]["bg"], "#FFAA00");
  EXPECT_EQ(stored[1]["desc"], "Горящие туры");
  EXPECT_EQ(ops(vera), stored);
  EXPECT_EQ(json::parse(test::readAll(s.file(kFile))), stored);
  // Parsing ignores layout, so the raw text is checked too: one space of indent per level.
  EXPECT_TRUE(test::readAll(s.file(kFile)).starts_with("[\n {\n  \"id\": \"malva\",\n"));

  json log = body(s.call("GET", "/api/log", head))["items"][0];
  EXPECT_EQ(log["u"], "Анна");
  EXPECT_EQ(log["a"], "update");
  EXPECT_EQ(log["k"], "ops");
  EXPECT_EQ(log["n"], "Туроператоры");
  EXPECT_EQ(log["d"], "Изменён список туроператоров");

  s.restart();
  EXPECT_EQ(ops(vera), stored);
}

TEST_F(OperatorsApi, RefusedListsChangeNothing) {
  // Three wrong shapes (a null entry, a number as name, a string for the list), one entry over the
  // limit, a blank name and an ftp link. The blank name follows a valid entry, so one bad entry
  // must refuse the whole list.
  struct Case {
    json list;
    const char* error;
  } cases[] = {
      {json::array({nullptr}), "Неверные данные"},
      {json::array({{{"name", 5}}}), "Неверные данные"},
      {"malva", "Неверные данные"},
      {many(101), "Слишком много туроператоров"},
      {json::array({{{"name", "Первый"}}, {{"name", " "}}}), "Укажите название туроператора"},
      {json::array({{{"name", "Kompas"}, {"url", "ftp://kompas.uz"}}}),
       "Неверная ссылка у «Kompas»"},
  };
  for (const Case& c : cases) {
    auto r = save(c.list);
    EXPECT_EQ(r->status, 400) << c.list;
    EXPECT_EQ(body(r)["error"], c.error) << c.list;
  }
  // save() can only send valid JSON, so the broken body goes straight through the client.
  auto notJson = s.client->Put("/api/operators", {{"X-Token", head}}, "{", "application/json");
  EXPECT_EQ(body(notJson)["error"], "Неверные данные");
  EXPECT_EQ(ops(vera).size(), 12u);
  EXPECT_FALSE(test::exists(s.file(kFile)));
}

TEST_F(OperatorsApi, HundredEntriesAndAnEmptyList) {
  auto r = save(many(100));
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(ops(vera).size(), 100u);
  // A saved empty list is a choice of its own, different from having no file, and must survive the
  // restart below.
  ASSERT_EQ(save(json::array())->status, 200);
  EXPECT_EQ(ops(vera), json::array());
  s.restart();
  EXPECT_EQ(ops(vera), json::array());  // the built-in list is not shown again
}

TEST_F(OperatorsApi, FailedWriteAnswers500) {
  // A folder that already has the temporary file's name cannot be opened for writing, so the save
  // is bound to fail.
  std::filesystem::create_directory(s.file(std::string(kFile) + ".tmp"));
  auto r = save(many(1));
  EXPECT_EQ(r->status, 500);
  EXPECT_TRUE(body(r)["error"].get<std::string>().starts_with("Не удалось сохранить: ")) << r->body;
}

}  // namespace
}  // namespace kr
