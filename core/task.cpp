#include "core/task.h"

#include <algorithm>

namespace kr {

bool TaskRun::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_for(lock, duration, [this] { return stop_.load(); });
}

void TaskRun::requestStop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

Task::~Task() {
  stop();
}

void Task::retireCurrent() {
  if (current_) current_->requestStop();
  current_.reset();
}

void Task::start(std::function<void(TaskRun&)> body) {
  std::lock_guard<std::mutex> lock(mu_);
  retireCurrent();
  // Runs that have ended are joined now, so that restarts do not pile up threads.
  std::erase_if(runners_, [](Runner& r) {
    if (!r.run->done_) return false;
    r.thread.join();
    return true;
  });
  auto run = std::make_shared<TaskRun>();
  current_ = run;
  runners_.push_back({run, std::thread([run, body = std::move(body)] {
                        body(*run);
                        run->done_ = true;
                      })});
}

void Task::requestStop() {
  std::lock_guard<std::mutex> lock(mu_);
  retireCurrent();
}

void Task::stop() {
  std::vector<Runner> joining;
  {
    std::lock_guard<std::mutex> lock(mu_);
    retireCurrent();
    const auto self = std::this_thread::get_id();
    // The loop stopping its own task cannot join itself: it stays to be joined by the owner.
    auto own = std::partition(runners_.begin(), runners_.end(),
                              [self](const Runner& r) { return r.thread.get_id() == self; });
    joining.assign(std::make_move_iterator(own), std::make_move_iterator(runners_.end()));
    runners_.erase(own, runners_.end());
  }
  for (Runner& r : joining) r.thread.join();
}

bool Task::running() {
  std::lock_guard<std::mutex> lock(mu_);
  return current_ && !current_->done_;
}

}  // namespace kr
