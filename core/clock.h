// Where time comes from: the real clocks by default, a clock a test moves instead of sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace kr {

// Milliseconds now, on whatever scale the owner measures intervals with.
using Clock = std::function<int64_t()>;

// Milliseconds on the computer's monotonic clock: a change of the wall clock moves nothing.
Clock steadyClock();

// A clock that stands until the test moves it.
struct TestClock {
  std::atomic<int64_t> ms{1000000};  // not 0, which some owners read as "never"

  void advance(int64_t by) { ms += by; }
  Clock clock() {
    return [this] { return ms.load(); };
  }
};

}  // namespace kr
