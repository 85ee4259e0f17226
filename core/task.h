// A stoppable background loop with an owner: the loop sleeps through its run's sleepFor, which
// returns early once the owner stops it, and the owner joins the thread. Replacing a loop (a
// settings change) asks the old run to stop without waiting for it, so that it can be done under
// a lock the old run may need; the old thread is joined by the next start that finds it ended,
// and at the latest by stop() or the destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kr {

// What one run of a loop sees of its owner.
class TaskRun {
 public:
  // Waits for the duration; false (at once) when the run is asked to stop.
  bool sleepFor(std::chrono::milliseconds duration);
  bool stopping() const { return stop_; }
  // Raised when the run is asked to stop: for an outgoing request's `cancel`.
  const std::atomic<bool>* cancelFlag() const { return &stop_; }

 private:
  friend class Task;
  void requestStop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
};

class Task {
 public:
  Task() = default;
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Asks the running loop (if any) to stop without waiting for it, then runs body on a new
  // thread. Never called from the task's own loop.
  void start(std::function<void(TaskRun&)> body);
  // Asks the running loop to stop; returns at once. Safe under any lock and from the loop.
  void requestStop();
  // Asks every run to stop and joins them. From the loop itself it only asks.
  void stop();
  // A loop is running and has not been asked to stop.
  bool running();

 private:
  struct Runner {
    std::shared_ptr<TaskRun> run;
    std::thread thread;
  };
  void retireCurrent();  // Requires: mu_ held.

  std::mutex mu_;
  // State below is protected by mu_.
  std::shared_ptr<TaskRun> current_;
  std::vector<Runner> runners_;  // the current one last; earlier ones asked to stop
};

}  // namespace kr
