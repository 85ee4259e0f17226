/*
 * Reads the standard steady clock afresh on each call, in milliseconds.
 */
#include "core/clock.h"

#include <chrono>

namespace kr {

Clock steadyClock() {
  return [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
}

}  // namespace kr
