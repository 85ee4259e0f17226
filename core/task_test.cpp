/*
 * Runs Task with real threads and checks when its calls return relative to the loop's progress.
 * The loops report through promises and atomics, and the main thread waits on these rather than on
 * fixed delays. Between them the tests cover a stop by the owner, a replacement, the destructor
 * and a stop from inside the loop.
 */
#include "core/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kr {
namespace {

using std::chrono::hours;

TEST(Task, StopWakesASleepingLoopAndJoinsIt) {
  std::atomic<int> rounds{0};
  std::atomic<bool> woke{false};
  std::promise<void> sleeping;
  Task task;
  task.start([&](TaskRun& run) {
    rounds++;
    sleeping.set_value();
    // sleepFor tests the stop flag before it waits, so a stop that lands between the signal above
    // and this call still ends the sleep at once.
    woke = !run.sleepFor(hours(1));
  });
  sleeping.get_future().wait();
  task.stop();  // would wait an hour if the sleep were not woken
  EXPECT_TRUE(woke);
  EXPECT_EQ(rounds, 1);
  EXPECT_FALSE(task.running());
}

TEST(Task, StopReturnsOnlyOnceTheLoopHasEnded) {
  std::atomic<int> rounds{0};
  std::atomic<bool> ended{false};
  Task task;
  task.start([&](TaskRun& run) {
    do rounds++;
    while (run.sleepFor(std::chrono::milliseconds(1)));
    // Set after the last round, so it is sure to be true after stop() only because stop() joins
    // the thread.
    ended = true;
  });
  while (rounds < 3) std::this_thread::yield();
  task.stop();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(task.running());
}

TEST(Task, StartReplacesTheRunningLoopWithoutWaitingForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> oldAsked{false};
  std::atomic<bool> newRan{false};
  Task task;
  task.start([&](TaskRun& run) {
    while (!run.stopping()) std::this_thread::yield();
    oldAsked = true;
    released.wait();  // still busy: the replacement must not wait for this
  });
  std::promise<void> started;
  task.start([&](TaskRun& run) {
    newRan = true;
    EXPECT_FALSE(run.stopping());
    started.set_value();
    run.sleepFor(hours(1));
  });
  started.get_future().wait();
  EXPECT_TRUE(newRan);
  EXPECT_TRUE(task.running());
  while (!oldAsked) std::this_thread::yield();
  // Must come before stop(), which joins the old loop too, and that loop is waiting for this
  // release.
  release.set_value();
  task.stop();
  EXPECT_FALSE(task.running());
}

TEST(Task, CancelFlagRisesOnRequestStopAndTheDestructorJoins) {
  std::atomic<const std::atomic<bool>*> flag{nullptr};
  std::atomic<bool> ended{false};
  {
    Task task;
    task.start([&](TaskRun& run) {
      flag = run.cancelFlag();
      run.sleepFor(hours(1));
      ended = true;
    });
    while (!flag) std::this_thread::yield();
    EXPECT_FALSE(flag.load()->load());
    task.requestStop();
    // requestStop drops current_, but runners_ still holds the run, so the pointer stays valid
    // until the task is destroyed.
    EXPECT_TRUE(flag.load()->load());
  }
  EXPECT_TRUE(ended);
}

TEST(Task, LoopMayStopItsOwnTask) {
  Task task;
  std::promise<void> asked;
  task.start([&](TaskRun& run) {
    // start holds mu_ until the runner is stored, so this call finds its own thread in runners_
    // and leaves it there.
    task.stop();  // must neither deadlock nor join itself
    EXPECT_TRUE(run.stopping());
    asked.set_value();
  });
  asked.get_future().wait();
  // Joins the runner that the loop's own stop left behind.
  task.stop();
  EXPECT_FALSE(task.running());
}

}  // namespace
}  // namespace kr
