// The .xlsx export through the real server: typed cells, the download's name, the refusals.
#include <gtest/gtest.h>

#include "core/sheet_zip.h"
#include "core/spreadsheet.h"
#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

std::string sheetPart(const std::string& xlsx) {
  ZipParts zip(xlsx);
  EXPECT_TRUE(zip.open().isOk());
  std::string out;
  size_t budget = 1 << 20;
  Status s = zip.read("xl/worksheets/sheet1.xml", &budget, [&](std::string_view piece) {
    out += piece;
    return Status::ok();
  });
  EXPECT_TRUE(s.isOk()) << s.message;
  return out;
}

TEST(exportApi, SendsTypedWorkbookAsDownload) {
  CloudServer s;
  std::string head = s.headToken();
  json req = {{"name", "Отчёт: март/2027"},
              {"sheets",
               {{{"name", "Продажи"},
                 {"columns",
                  {{{"title", "Клиент"}, {"type", "text"}},
                   {{"title", "Сумма"}, {"type", "number"}},
                   {{"title", "Вылет"}, {"type", "date"}, {"width", 14}}}},
                 {"rows",
                  {{"=1+1", "1 200,5", "2027-03-12"},
                   {"+998 90 123-45-67", 12, "не дата"},
                   {"Анна", "", nullptr}}}}}}};
  auto r = s.call("POST", "/api/export/xlsx", head, req);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  // cpp-httplib hands header values over percent-decoded; the encoding itself is
  // contentDisposition's, tested with the file routes (server/files_api_test.cpp).
  EXPECT_EQ(r->get_header_value("Content-Disposition"),
            "attachment; filename=\"_ _2027.xlsx\"; filename*=UTF-8''Отчёт март2027.xlsx");

  SheetTable t;
  ASSERT_TRUE(readSheet(r->body, &t).isOk());
  EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{{"Клиент", "Сумма", "Вылет"},
                                                           {"=1+1", "1200.5", "2027-03-12"},
                                                           {"+998 90 123-45-67", "12", "не дата"},
                                                           {"Анна"}}));
  // Sums are numbers and dates are date serials, not texts; no cell is a formula.
  std::string xml = sheetPart(r->body);
  EXPECT_NE(xml.find("<v>1200.5</v>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<v>46458</v>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<f>"), std::string::npos);
}

TEST(exportApi, RefusesWhatItCannotWrite) {
  CloudServer s;
  std::string head = s.headToken();
  json sheet = {{"name", "Лист"}, {"columns", json::array()}, {"rows", json::array()}};
  EXPECT_EQ(s.call("POST", "/api/export/xlsx", "", {{"sheets", {sheet}}})->status, 401);

  json tooLong = sheet;
  tooLong["rows"] = json::array();
  for (int i = 0; i <= 100000; ++i) tooLong["rows"].push_back(json::array());
  struct Case {
    json body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"sheets", json::array()}}, "Нет листов для выгрузки"},
      {{{"sheets", {tooLong}}}, "В выгрузке больше 100000 строк"},
      {{{"sheets", json::array({{{"rows", json::array({"не список"})}}})}},
       "Строка выгрузки должна быть списком"},
      {json::array(), "Не удалось прочитать таблицу для выгрузки"},
  };
  for (const Case& c : cases) {
    auto r = s.call("POST", "/api/export/xlsx", head, c.body);
    EXPECT_EQ(r->status, 400) << c.error;
    EXPECT_EQ(body(r)["error"], c.error);
  }
  // The route reads bodies past the default 2 MB (a long client list): this one is read, and
  // refused for what it holds.
  auto r = s.client->Post("/api/export/xlsx", {{"X-Token", head}}, std::string(3 << 20, ' '),
                          "application/json");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r)["error"], "Не удалось прочитать таблицу для выгрузки");
}

}  // namespace
}  // namespace kr
