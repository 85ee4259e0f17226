/*
 * Pins down the exact bytes and headers of the two basic JSON replies, including the newline at
 * the end.
 */
#include "server/reply.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(jsonError, HasOnlyErrorKeyAndNoCacheControl) {
  Response res;
  jsonError(res, 404, "Клиент не найден — возможно, его удалили");
  EXPECT_EQ(res.status, 404);
  EXPECT_FALSE(res.hasHeader("Cache-Control"));
  EXPECT_EQ(res.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res.body, "{\"error\":\"Клиент не найден — возможно, его удалили\"}\n");
}

TEST(writeJSON, SetsNoStoreAndEndsWithNewline) {
  Response res;
  // The keys are given out of order on purpose of the check below: json writes them sorted, "ok"
  // before "rev".
  writeJSON(res, json{{"rev", 17}, {"ok", true}});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.header("Cache-Control"), "no-store");
  EXPECT_EQ(res.body, "{\"ok\":true,\"rev\":17}\n");
}

}  // namespace
}  // namespace kr
