// A fixed set of worker threads taking tasks from a bounded queue, joined when the pool stops:
// the handlers of one server run on one (a slow handler holds a worker, never the connection
// reader), the bot's menu changes on another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kr {

// What stop() does with tasks still queued.
enum class Queued { run, drop };

class WorkPool {
 public:
  WorkPool(size_t workers, size_t maxQueued);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // False when the queue is full or the pool has stopped; the task is then not run.
  bool submit(std::function<void()> task);
  // Runs what is queued (or drops it), then joins every worker. Safe to call more than once.
  void stop(Queued queued = Queued::run);
  // Waits until nothing is queued or running, at most `limit`; false when time ran out.
  bool waitIdle(std::chrono::milliseconds limit);

 private:
  void work();

  size_t maxQueued_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  // State below is protected by mu_.
  std::deque<std::function<void()>> queue_;
  size_t busy_ = 0;  // workers running a task
  bool stopping_ = false;
};

}  // namespace kr
