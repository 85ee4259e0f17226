#include "core/report_count.h"

#include <gtest/gtest.h>

#include <thread>

namespace kr {
namespace {

using std::chrono::milliseconds;

TEST(waitPast, ReturnsOnALaterReportWithTheLockHeldAgain) {
  Mutex mu;
  ReportCount reports;
  MutexLock lock(mu);
  EXPECT_FALSE(reports.waitPast(mu, 0, milliseconds(1)));  // nobody reports

  std::thread reporter([&] {
    MutexLock l(mu);
    reports.note();
  });
  EXPECT_TRUE(reports.waitPast(mu, 0, std::chrono::minutes(1)));
  reporter.join();
  EXPECT_EQ(reports.count(), 1u);
  // A report that came before the wait counts at once.
  EXPECT_TRUE(reports.waitPast(mu, 0, milliseconds(0)));

  // The caller's hold goes on after the wait: no other thread can take the lock.
  bool taken = true;
  std::thread other([&] {
    taken = mu.native().try_lock();
    if (taken) mu.native().unlock();
  });
  other.join();
  EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace kr
