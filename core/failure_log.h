// Failed sign-ins counted per key (a caller's address, an account) within a sliding window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kr {

// Memory only, with its own lock so that no check waits for the store. Bounded: a key keeps at
// most `limit` times, and keys whose times have all aged out are dropped once a window has
// passed or the table reaches `maxKeys`; past that the keys with the oldest failures go first,
// so forged addresses cannot grow it without end.
class FailureLog {
 public:
  FailureLog(int64_t windowMs, size_t limit, size_t maxKeys)
      : windowMs_(windowMs), limit_(limit), maxKeys_(maxKeys) {}

  // Counts an attempt as a failure before its outcome is known, so that attempts running in
  // parallel cannot pass the limit together; false (and nothing counted) when the key already
  // has `limit` failures younger than the window at `now`.
  bool tryAttempt(const std::string& key, int64_t now);
  // The attempt counted at `at` succeeded or was refused for another reason: uncount it.
  void forgive(const std::string& key, int64_t at);
  // Keys held.
  size_t size();

 private:
  void dropOld(std::vector<int64_t>* times, int64_t now) const;
  void prune(int64_t now);  // requires mu_

  const int64_t windowMs_;
  const size_t limit_;
  const size_t maxKeys_;

  // State below is protected by mu_.
  std::mutex mu_;
  std::unordered_map<std::string, std::vector<int64_t>> times_;  // oldest first
  int64_t lastPrune_ = 0;
};

}  // namespace kr
