// A mutex and its scoped lock that Clang's thread-safety analysis understands, and the
// annotations that state which lock guards what. The Clang build (-Wthread-safety) turns a
// missing lock into a compile error; other compilers see plain std::mutex.
#pragma once

#include <mutex>

#if defined(__clang__)
#define KR_TSA(x) __attribute__((x))
#else
#define KR_TSA(x)
#endif

#define CAPABILITY(x) KR_TSA(capability(x))
#define SCOPED_CAPABILITY KR_TSA(scoped_lockable)
#define GUARDED_BY(x) KR_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) KR_TSA(pt_guarded_by(x))
#define REQUIRES(...) KR_TSA(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KR_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KR_TSA(release_capability(__VA_ARGS__))
#define EXCLUDES(...) KR_TSA(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) KR_TSA(assert_capability(x))
#define RETURN_CAPABILITY(x) KR_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS KR_TSA(no_thread_safety_analysis)

namespace kr {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { m_.lock(); }
  void unlock() RELEASE() { m_.unlock(); }
  // The plain mutex, for a condition variable's wait.
  std::mutex& native() { return m_; }

 private:
  std::mutex m_;
};

// Holds the mutex for its scope. A holder may let go around a slow outside call and take it
// again before touching what it guards.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) m_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    m_.unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    m_.lock();
    held_ = true;
  }

 private:
  Mutex& m_;
  bool held_ = true;
};

}  // namespace kr
