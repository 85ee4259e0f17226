/*
 * Runs queued tasks on a fixed set of threads. submit() queues under mu_ and wakes one worker
 * through cv_; work() runs the task unlocked and signals idle_ when nothing is queued or running.
 */
#include "core/work_pool.h"

namespace kr {

WorkPool::WorkPool(size_t workers, size_t maxQueued) : maxQueued_(maxQueued) {
  workers_.reserve(workers);
  for (size_t i = 0; i < workers; i++) workers_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  stop();
}

bool WorkPool::submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void WorkPool::stop(Queued queued) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    if (queued == Queued::drop) queue_.clear();
  }
  cv_.notify_all();
  for (std::thread& t : workers_) {
    // False after an earlier stop(), so the destructor may call it again.
    if (t.joinable()) t.join();
  }
}

bool WorkPool::waitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && busy_ == 0; });
}

void WorkPool::work() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Empty after the wait means stopping; tasks kept by stop() are run before the workers leave.
    if (queue_.empty()) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    // Raised under the same lock as the pop, so waitIdle() cannot miss a task just taken.
    busy_++;
    lock.unlock();
    task();
    task = nullptr;  // what the task holds is released outside the lock
    lock.lock();
    busy_--;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace kr
