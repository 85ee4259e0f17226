// Attachments through the real server: the token in the address, ranges, deletion.
#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

TEST(filesApi, UploadDownloadByAddressTokenAndDelete) {
  CloudServer s;
  std::string head = s.headToken();
  std::string pdf = "%PDF-1.7\n" + std::string(100, 'x');
  auto up = s.client->Post("/api/files", {{"X-Token", head}, {"X-Name", "passport.pdf"}}, pdf,
                           "application/octet-stream");
  ASSERT_EQ(up->status, 200) << up->body;
  std::string id = body(up)["id"];
  EXPECT_EQ(body(up)["size"], pdf.size());
  EXPECT_TRUE(test::exists(s.file("Скриншоты/" + id)));

  // Image and download links carry the token as `t`; only file addresses accept it.
  auto got = s.client->Get("/api/files/" + id + "?t=" + head);
  ASSERT_EQ(got->status, 200);
  EXPECT_EQ(got->body, pdf);
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(s.client->Get("/api/clients?t=" + head)->status, 401);
  EXPECT_EQ(s.client->Get("/api/files/" + id + "?t=wrong")->status, 401);

  auto part = s.client->Get("/api/files/" + id + "?t=" + head, {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "%PDF");
  // Other replies are never cut to a range.
  auto me = s.client->Get("/api/me", {{"X-Token", head}, {"Range", "bytes=0-3"}});
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(body(me)["name"], "Руководитель");

  auto refused = s.client->Post("/api/files", {{"X-Token", head}, {"X-Name", "a.pdf"}}, "just text",
                                "text/plain");
  EXPECT_EQ(body(refused)["error"], "Такой файл нельзя прикрепить. Можно: PDF, JPEG, PNG, Word, Excel");

  EXPECT_EQ(s.call("DELETE", "/api/files/" + id, head)->status, 204);
  EXPECT_FALSE(test::exists(s.file("Скриншоты/" + id)));
  EXPECT_EQ(s.client->Get("/api/files/" + id + "?t=" + head)->status, 404);
}

// Files of clients follow the client delete rule, also once a save has taken them off the card.
struct FileRights : ::testing::Test {
  void SetUp() override {
    head = s.headToken("Анна", "1234");
    for (const char* name : {"Вера", "Олег"}) {
      ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", name}, {"password", "1234"}})->status,
                200);
    }
    vera = s.login("Вера", "1234");
    oleg = s.login("Олег", "1234");
  }
  std::string upload(const std::string& token) {
    auto up = s.client->Post("/api/files", {{"X-Token", token}, {"X-Name", "скан.pdf"}},
                             "%PDF-1.7\n" + std::string(50, 'x'), "application/pdf");
    EXPECT_EQ(up->status, 200);
    return body(up)["id"];
  }
  json add(const std::string& token, const std::string& name, const json& files) {
    return body(s.call("POST", "/api/clients", token, {{"name", name}, {"docs", files}}))["client"];
  }
  // The status of a delete, and whether the file is still there.
  std::pair<int, bool> remove(const std::string& token, const std::string& id,
                              std::string* error = nullptr) {
    auto r = s.call("DELETE", "/api/files/" + id, token);
    if (error) *error = body(r).value("error", "");
    return {r->status, test::exists(s.file("Скриншоты/" + id))};
  }
  CloudServer s;
  std::string head, vera, oleg;
};

TEST_F(FileRights, HeldFilesFollowTheirClients) {
  const std::string refused = "Удалить клиента может только руководитель или тот, кто его добавил";
  std::string scan = upload(vera), shot = upload(vera), own = upload(vera);
  add(head, "Клиент руководителя", json::array({{{"id", scan}, {"name", "Паспорт"}}}));
  // The same file in the shots of one more client: each holder's rule applies.
  s.call("POST", "/api/clients", vera, {{"name", "Своя"}, {"shots", {{{"id", shot}}}}});
  s.call("POST", "/api/clients", oleg, {{"name", "Чужая"}, {"shots", {{{"id", shot}}}}});
  add(vera, "Своя 2", json::array({{{"id", own}, {"name", "Договор"}}}));

  std::string error;
  EXPECT_EQ(remove(vera, scan, &error), std::make_pair(403, true));
  EXPECT_EQ(error, refused);
  EXPECT_EQ(remove(vera, shot, &error), std::make_pair(403, true));
  EXPECT_EQ(error, refused);
  EXPECT_EQ(remove(vera, own), std::make_pair(204, false));
  EXPECT_EQ(remove(head, scan), std::make_pair(204, false));
  EXPECT_EQ(remove(head, shot), std::make_pair(204, false));
  // Nothing there, nothing refused.
  EXPECT_EQ(remove(vera, scan), std::make_pair(204, false));
}

TEST_F(FileRights, FilesTakenOffACardFollowThatCard) {
  const std::string refused = "Удалить клиента может только руководитель или тот, кто его добавил";
  std::string mine = upload(vera), theirs = upload(oleg), gone = upload(vera), loose = upload(vera);
  json own = add(vera, "Своя", json::array({{{"id", mine}, {"name", "Паспорт"}}}));
  json other = add(oleg, "Чужая", json::array({{{"id", theirs}, {"name", "Паспорт"}}}));
  json deleted = add(vera, "Удалённая", json::array({{{"id", gone}, {"name", "Виза"}}}));

  // The card's order: save without the file, then delete it. Any agent may save the card.
  for (json* c : {&own, &other}) {
    json saved = *c;
    saved["docs"] = json::array();
    ASSERT_EQ(s.call("PUT", "/api/clients/" + (*c)["id"].get<std::string>(), vera, saved)->status,
              200);
  }
  ASSERT_EQ(s.call("DELETE", "/api/clients/" + deleted["id"].get<std::string>(), vera)->status,
            200);
  std::string error;
  EXPECT_EQ(remove(vera, theirs, &error), std::make_pair(403, true));
  EXPECT_EQ(error, refused);
  EXPECT_EQ(remove(oleg, theirs), std::make_pair(204, false));
  EXPECT_EQ(remove(vera, mine), std::make_pair(204, false));
  EXPECT_EQ(remove(vera, gone), std::make_pair(204, false));

  // A file no client ever held (an avatar, a group's file, a card never saved): a head's.
  EXPECT_EQ(remove(vera, loose, &error), std::make_pair(403, true));
  EXPECT_EQ(error, "Удалить этот файл может только руководитель");
  EXPECT_EQ(remove(head, loose), std::make_pair(204, false));
}

}  // namespace
}  // namespace kr
