// A count of finished reports with its signal, for a handler that starts a background sync and
// waits a bounded time for its report. Guarded by its owner's mutex, which every call holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/locking.h"

namespace kr {

class ReportCount {
 public:
  uint64_t count() const { return n_; }
  void note() {
    ++n_;
    reported_.notify_all();
  }
  // Waits, releasing `mu` meanwhile, until a report after `seen` arrives; false on timeout.
  // `mu` is held again on return, as it was on the call.
  bool waitPast(Mutex& mu, uint64_t seen, std::chrono::milliseconds limit) REQUIRES(mu) {
    std::unique_lock<std::mutex> lock(mu.native(), std::adopt_lock);
    bool arrived = reported_.wait_for(lock, limit, [&] { return n_ != seen; });
    lock.release();  // the caller's hold goes on
    return arrived;
  }

 private:
  uint64_t n_ = 0;
  std::condition_variable reported_;
};

}  // namespace kr
