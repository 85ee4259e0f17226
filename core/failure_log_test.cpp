#include "core/failure_log.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

constexpr int64_t kMin = 60000;

TEST(FailureLog, LimitWithinASlidingWindowPerKey) {
  FailureLog log(5 * kMin, 3, 100);
  int64_t t0 = 1'700'000'000'000;
  for (int i = 0; i < 3; i++) EXPECT_TRUE(log.tryAttempt("a", t0 + i * kMin));
  EXPECT_FALSE(log.tryAttempt("a", t0 + 3 * kMin));
  EXPECT_TRUE(log.tryAttempt("b", t0 + 3 * kMin));  // keys are counted apart
  // Refused attempts are not counted: once the oldest failure is 5 minutes old, one more may try.
  EXPECT_FALSE(log.tryAttempt("a", t0 + 5 * kMin - 1));
  EXPECT_TRUE(log.tryAttempt("a", t0 + 5 * kMin));
  EXPECT_FALSE(log.tryAttempt("a", t0 + 5 * kMin + 1));
}

TEST(FailureLog, ForgivenAttemptsDoNotCount) {
  FailureLog log(5 * kMin, 2, 100);
  int64_t t0 = 1'700'000'000'000;
  ASSERT_TRUE(log.tryAttempt("a", t0));
  ASSERT_TRUE(log.tryAttempt("a", t0 + 1));
  EXPECT_FALSE(log.tryAttempt("a", t0 + 2));
  log.forgive("a", t0 + 1);
  EXPECT_TRUE(log.tryAttempt("a", t0 + 3));
  log.forgive("a", t0 + 3);
  log.forgive("a", t0);
  log.forgive("nobody", t0);
  EXPECT_EQ(log.size(), 0u);  // a key with nothing left is gone
}

TEST(FailureLog, OldKeysAreDroppedAndTheTableStaysBounded) {
  FailureLog log(5 * kMin, 8, 1000);
  int64_t t0 = 1'700'000'000'000;
  // A flood of forged addresses, one failure each.
  for (int i = 0; i < 40000; i++) {
    ASSERT_TRUE(log.tryAttempt("198.51." + std::to_string(i), t0 + i));
    ASSERT_LE(log.size(), 1000u);
  }
  // The newest keys are kept, still counted.
  for (int i = 0; i < 7; i++) ASSERT_TRUE(log.tryAttempt("198.51.39999", t0 + 40000));
  EXPECT_FALSE(log.tryAttempt("198.51.39999", t0 + 40000));
  // Once a window has passed, the next attempt sweeps out everything that aged out.
  EXPECT_TRUE(log.tryAttempt("later", t0 + 40000 + 5 * kMin));
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace kr
