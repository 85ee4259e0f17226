/*
 * Keeps for each key the times of its counted attempts, and lets a new one in only while fewer
 * than the limit lie within the window. A caller counts first with tryAttempt and, on success,
 * takes the same time back with forgive. The public methods lock the mutex once, and the private
 * helpers rely on that.
 */
#include "core/failure_log.h"

#include <algorithm>

namespace kr {

void FailureLog::dropOld(std::vector<int64_t>* times, int64_t now) const {
  std::erase_if(*times, [&](int64_t t) { return now - t >= windowMs_; });
}

bool FailureLog::tryAttempt(const std::string& key, int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  if (now - lastPrune_ >= windowMs_ || times_.size() >= maxKeys_) prune(now);
  // Looked up only after prune, which may erase this very key.
  auto it = times_.find(key);
  if (it != times_.end()) {
    dropOld(&it->second, now);
    if (it->second.size() >= limit_) return false;
    it->second.push_back(now);
    return true;
  }
  times_[key].push_back(now);
  return true;
}

void FailureLog::forgive(const std::string& key, int64_t at) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = times_.find(key);
  if (it == times_.end()) return;
  auto t = std::find(it->second.begin(), it->second.end(), at);
  // One entry only: parallel attempts can share the same time.
  if (t != it->second.end()) it->second.erase(t);
  if (it->second.empty()) times_.erase(it);
}

size_t FailureLog::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return times_.size();
}

void FailureLog::prune(int64_t now) {
  lastPrune_ = now;
  for (auto it = times_.begin(); it != times_.end();) {
    dropOld(&it->second, now);
    it = it->second.empty() ? times_.erase(it) : std::next(it);
  }
  if (times_.size() < maxKeys_) return;
  // Still full of recent keys: keep the three quarters that failed last, so that pruning
  // happens once per many additions rather than at each.
  std::vector<std::pair<int64_t, std::string>> newest;
  newest.reserve(times_.size());
  // No vector is empty here, since the loop above erased those, so back() is valid.
  for (const auto& [key, times] : times_) newest.emplace_back(times.back(), key);
  // With maxKeys_ 1000 and 1000 keys held, 1000 - 750 = 250 go.
  size_t drop = times_.size() - maxKeys_ * 3 / 4;
  std::nth_element(newest.begin(), newest.begin() + static_cast<long>(drop), newest.end());
  for (size_t i = 0; i < drop; i++) times_.erase(newest[i].second);
}

}  // namespace kr
