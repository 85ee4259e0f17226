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

}  // namespace
}  // namespace kr
