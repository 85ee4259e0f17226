// A count of finished reports with its signal, for a handler that starts a background sync and
// waits a bounded time for its report. Guarded by its owner's mutex, which every call holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kr {

class ReportCount {
 public:
  uint64_t count() const { return n_; }
  void note() {
    ++n_;
    reported_.notify_all();
  }
  // Waits, releasing `lock` meanwhile, until a report after `seen` arrives; false on timeout.
  bool waitPast(std::unique_lock<std::mutex>& lock, uint64_t seen,
                std::chrono::milliseconds limit) {
    return reported_.wait_for(lock, limit, [&] { return n_ != seen; });
  }

 private:
  uint64_t n_ = 0;
  std::condition_variable reported_;
};

}  // namespace kr
