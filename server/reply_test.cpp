#include "server/reply.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(jsonError, HasOnlyErrorKeyAndNoCacheControl) {
  httplib::Response res;
  jsonError(res, 404, "Клиент не найден — возможно, его удалили");
  EXPECT_EQ(res.status, 404);
  EXPECT_FALSE(res.has_header("Cache-Control"));
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res.body, "{\"error\":\"Клиент не найден — возможно, его удалили\"}\n");
}

TEST(writeJSON, SetsNoStoreAndEndsWithNewline) {
  httplib::Response res;
  writeJSON(res, json{{"rev", 17}, {"ok", true}});
  EXPECT_EQ(res.status, -1);  // left for the server to send as 200
  EXPECT_EQ(res.get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res.body, "{\"ok\":true,\"rev\":17}\n");
}

}  // namespace
}  // namespace kr
