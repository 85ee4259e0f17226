// The import of clients from a spreadsheet through HTTP: the look before, the import in one
// write with one journal line, the refusals that change nothing.
#include <gtest/gtest.h>

#include "core/spreadsheet.h"
#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Sends spreadsheets to the import route as raw bytes and checks the clients, the revision and the
// journal afterwards. The fixture creates a head, an employee and one known client, whose card
// serves as the match for rows that describe the same person. The tests first ask for a dry run
// and then import the same file, read a generated workbook with columns chosen in the query, and
// go through refusals. The expected counts rest on that one client existing beforehand.
struct ImportApi : ::testing::Test {
  void SetUp() override {
    head = s.headToken("Анна", "1234");
    ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
              200);
    vera = s.login("Вера", "1234");
    auto r = s.call("POST", "/api/clients", vera,
                    {{"name", "Шахзод Турсунов"}, {"phone", "+998 90 123 45 67"}});
    ASSERT_EQ(r->status, 200);
    known = body(r)["client"]["id"];
  }
  // Uses a client of its own because the body is file bytes, not JSON. The query is appended as it
  // stands, so non-ASCII text in it must already be percent-encoded. The result is returned
  // unchecked, for the caller to judge.
  httplib::Result send(const std::string& token, const std::string& query,
                       const std::string& file) {
    httplib::Client c("127.0.0.1", s.port);
    return c.Post("/api/import/sheet" + query, {{"X-Token", token}}, file,
                  "application/octet-stream");
  }
  json clients() { return body(s.call("GET", "/api/clients", head))["clients"]; }
  // Newest first and capped at 50 lines, so comparing lengths before and after works only while
  // the journal is shorter than that.
  json journal() { return body(s.call("GET", "/api/log?limit=50", head))["items"]; }
  CloudServer s;
  std::string head, vera, known;
};

// One row for each outcome. The first has the known client's phone digits under a Latin spelling
// of the name, the second is a new person, and the third has a comment but no name. The two dates
// use different formats on purpose.
const std::string kCsv =
    "ФИО;Телефон;Направление;Дата вылета;Комментарий\r\n"
    "Shaxzod Tursunov;998901234567;Стамбул;12.03.2027;VIP\r\n"
    "Анна Ким;+998 91 111 22 33;Дубай;2027-04-01;\r\n"
    ";;;;пустое имя\r\n";

TEST_F(ImportApi, LooksFirstThenImportsInOneWriteWithOneJournalLine) {
  // Both baselines are taken before the dry run, so a write made by it would also upset the checks
  // after the import.
  int64_t rev = body(s.call("GET", "/api/rev", head))["rev"];
  size_t lines = journal().size();
  auto look = send(head, "?dry=1&onMatch=fill", kCsv);
  ASSERT_EQ(look->status, 200) << look->body;
  json plan = body(look);
  // The fields are recognised from the Russian headings alone, as the query names no columns.
  EXPECT_EQ(plan["columns"], json({"name", "phone", "tour", "from", "notes"}));
  EXPECT_EQ(plan["header"][0], "ФИО");
  EXPECT_EQ(plan["sample"].size(), 3u);
  // The heading line is not counted: 3 rows = 1 added + 1 updated + 1 skipped.
  EXPECT_EQ(plan["rows"], 3);
  EXPECT_EQ(plan["added"], 1);
  EXPECT_EQ(plan["updated"], 1);
  EXPECT_EQ(plan["skipped"], 1);
  ASSERT_EQ(plan["notes"].size(), 2u);
  EXPECT_EQ(plan["notes"][0]["line"], 2);
  EXPECT_EQ(plan["notes"][0]["id"], known);
  EXPECT_EQ(plan["notes"][1]["why"], "нет имени");
  // A look changes nothing.
  EXPECT_EQ(clients().size(), 1u);
  EXPECT_EQ(body(s.call("GET", "/api/rev", head))["rev"], rev);

  // The name is percent-encoded UTF-8, and the journal line below must show it decoded as
  // база.csv.
  auto done = send(head, "?onMatch=fill&name=" + std::string("%D0%B1%D0%B0%D0%B7%D0%B0.csv"), kCsv);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(body(done)["rev"], rev + 1);  // one write for every card
  json list = clients();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], known);
  EXPECT_EQ(list[0]["notes"], "VIP");             // filled where empty
  EXPECT_EQ(list[0]["name"], "Шахзод Турсунов");  // never rewritten
  // Read as day first: 12.03.2027 is 12 March, stored as 2027-03-12.
  EXPECT_EQ(list[0]["from"], "2027-03-12");
  EXPECT_EQ(list[1]["name"], "Анна Ким");
  EXPECT_EQ(list[1]["createdBy"], "Анна");
  json log = journal();
  // Two cards changed but only one line was added, and the dry run left none.
  ASSERT_EQ(log.size(), lines + 1);
  EXPECT_EQ(log[0]["a"], "import");
  EXPECT_EQ(log[0]["d"], "Импорт из таблицы «база.csv»: добавлено 1, дополнено 1, пропущено 1");
}

TEST_F(ImportApi, ReadsAnExcelWorkbookWithChosenColumns) {
  SheetOut sheet;
  sheet.columns = {{"Клиент"}, {"Номер"}, {"Когда"}, {"Лишнее"}};
  // Each cell has its own type, so the phone arrives as a number and the departure as a date, not
  // as text.
  sheet.rows = {{{SheetCellKind::text, "Ольга Ли"},
                 {SheetCellKind::number, "", 998935554433},
                 {SheetCellKind::date, "2027-05-09"},
                 {SheetCellKind::text, "не нужно"}}};
  std::string xlsx;
  ASSERT_TRUE(writeXlsx({sheet}, &xlsx).isOk());
  // Columns are assigned by position. The empty item after the last comma leaves the fourth column
  // out.
  auto r = send(head, "?columns=name,phone,from,", xlsx);
  ASSERT_EQ(r->status, 200) << r->body;
  json list = clients();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["name"], "Ольга Ли");
  // The numeric cell must become a full phone number with a plus, with no exponent or decimal
  // part.
  EXPECT_EQ(list[1]["phone"], "+998935554433");
  EXPECT_EQ(list[1]["from"], "2027-05-09");
  // The key itself must be missing: text from the column left out may not end up in another field.
  EXPECT_FALSE(list[1].contains("notes"));
}

TEST_F(ImportApi, RefusalsChangeNothing) {
  // "head" selects the head's token and any other value Вера's. An empty error means that only the
  // status is checked.
  struct Case {
    std::string who, query, file;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"vera", "", kCsv, 403, ""},
      {"head", "", "", 400, "Файл пуст"},
      {"head", "?onMatch=merge", kCsv, 400, "Неизвестное действие для найденных клиентов"},
      {"head", "?columns=name,passport", kCsv, 400, "Неизвестное поле клиента: passport"},
      {"head", "", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'), 400,
       "Файл .xls не поддерживается — сохраните его в Excel как .xlsx или .csv"},
  };
  for (const Case& c : cases) {
    auto r = send(c.who == "head" ? head : vera, c.query, c.file);
    // A result without a response is empty, and reading its status would be undefined, so the test
    // stops here.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.query << r->body;
    if (!c.error.empty()) {
      EXPECT_EQ(body(r)["error"], c.error) << c.query;
    }
  }
  // A table without a column for the name is shown but not imported.
  auto unnamed = send(head, "?columns=,phone", kCsv);
  // The empty first item drops the name column. That is answered with 200 and "named" false, so
  // the user can still choose columns, but no client is added.
  ASSERT_EQ(unnamed->status, 200);
  EXPECT_EQ(body(unnamed)["named"], false);
  EXPECT_EQ(clients().size(), 1u);
  // The newest entry is still the client created in SetUp, so neither the refusals nor the unnamed
  // table left a journal line.
  EXPECT_EQ(journal()[0]["a"], "create");
}

}  // namespace
}  // namespace kr
