// Checks of the rules about who may touch what: which thread a function runs on, which
// lock its caller holds. Compiled in where SORVELIN_OWNER_CHECKS is defined (the
// sanitizer build and debug builds); elsewhere they cost nothing and evaluate nothing.
// A broken rule stops the process at once with where it was broken.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace owner_checks {

[[noreturn]] inline void broken(const char* rule, const char* file, int line, const char* function) {
  std::fprintf(stderr, "%s:%d: %s: the rule broken: %s\n", file, line, function, rule);
  std::fflush(stderr);
  std::abort();
}

}  // namespace owner_checks

#ifdef SORVELIN_OWNER_CHECKS
#define SORVELIN_EXPECT(holds, rule) \
  ((holds) ? static_cast<void>(0) : ::owner_checks::broken(rule, __FILE__, __LINE__, __func__))
#else
#define SORVELIN_EXPECT(holds, rule) static_cast<void>(0)
#endif

// Code built with the checks and code built without them keep their mutexes apart, so
// that a program linking both never runs one's functions on the other's mutex.
#ifdef SORVELIN_OWNER_CHECKS
inline namespace owner_checks_on {
#else
inline namespace owner_checks_off {
#endif

// A std::mutex (or std::recursive_mutex) that, where the checks are compiled in, knows
// the thread holding it. Waited on with std::condition_variable_any.
template <class Mutex>
class BasicOwnedMutex {
 public:
  void lock() {
    mutex_.lock();
    note_owner();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    note_owner();
    return true;
  }
  void unlock() {
#ifdef SORVELIN_OWNER_CHECKS
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
    mutex_.unlock();
  }
  // Whether the calling thread holds it (true where the checks are not compiled in).
  bool held_here() const {
#ifdef SORVELIN_OWNER_CHECKS
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
#else
    return true;
#endif
  }

 private:
  void note_owner() {
#ifdef SORVELIN_OWNER_CHECKS
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++depth_;
#endif
  }
  Mutex mutex_;
#ifdef SORVELIN_OWNER_CHECKS
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // the owner's
#endif
};
using OwnedMutex = BasicOwnedMutex<std::mutex>;
using OwnedRecursiveMutex = BasicOwnedMutex<std::recursive_mutex>;

}  // namespace owner_checks_on / owner_checks_off

// For a function whose callers must hold `mutex` (an OwnedMutex).
#define SORVELIN_EXPECT_HELD(mutex) SORVELIN_EXPECT((mutex).held_here(), "called with " #mutex " held")
