#include "core/client_history.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(ClientHistory, VersionsAndDeletionsStayWithinTheirBounds) {
  ClientHistory h;
  h.reset(100);
  EXPECT_FALSE(h.answersSince(99, 100));  // before the start
  EXPECT_TRUE(h.answersSince(100, 100));
  EXPECT_FALSE(h.answersSince(101, 100));  // a revision this store never had

  h.keepVersion("a", 0, R"({"id":"a","n":0})");
  for (size_t i = 1; i <= ClientHistory::kMaxVersions; i++) {
    h.keepVersion("b", static_cast<int64_t>(100 + i), R"({"id":"b"})");
  }
  EXPECT_FALSE(h.version("a", 0));  // the oldest went first
  EXPECT_TRUE(h.version("b", 101));
  h.keepVersion("c", 5000, std::string(ClientHistory::kMaxVersionBytes, ' '));
  EXPECT_FALSE(h.version("b", 101));  // bytes count too

  for (size_t i = 0; i <= ClientHistory::kMaxDeletions; i++) {
    h.noteDeleted("d" + std::to_string(i), static_cast<int64_t>(200 + i));
  }
  int64_t newest = 200 + static_cast<int64_t>(ClientHistory::kMaxDeletions);
  // The first deletion (rev 200) is forgotten: a page that synced before it must reload all.
  EXPECT_FALSE(h.answersSince(199, newest));
  EXPECT_TRUE(h.answersSince(200, newest));
  EXPECT_EQ(h.deletedSince(newest - 2),
            (std::vector<std::string>{"d" + std::to_string(ClientHistory::kMaxDeletions - 1),
                                      "d" + std::to_string(ClientHistory::kMaxDeletions)}));
}

}  // namespace
}  // namespace kr
