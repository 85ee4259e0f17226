// The running program's one object of a kind (the store, the lead sources, the bot, the offline
// copy…): the one an InUse made current, else one the process keeps for code that runs before
// or without the application object. The application object holds each of them and makes them
// current for its run; a test makes a fresh one current for its own.
#pragma once

#include <atomic>

namespace kr {

template <class T>
class InUse {
 public:
  explicit InUse(T& object) : previous_(slot().exchange(&object)) {}
  ~InUse() { slot().store(previous_); }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

  static T& current() {
    if (T* t = slot().load()) return *t;
    // Never destroyed: a task still running while the process ends may use it.
    static T* own = new T;
    return *own;
  }

 private:
  static std::atomic<T*>& slot() {
    static std::atomic<T*> s{nullptr};
    return s;
  }
  T* previous_;
};

// An object that is current for as long as its owner holds it: the member through which the
// application object owns each part of the program's state.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

 private:
  T object_;
  // After the object, so that it is current only while it exists.
  InUse<T> inUse_{object_};
};

}  // namespace kr
