// One worker thread for a queue of jobs that its owner keeps under the worker's lock:
// made when the first job comes, ended when none is left, and stopped at the close
// within a time limit.
#pragma once

#include "platform/posix/owner_checks.h"
#include "platform/win32/win32_types.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class OneWorker {
 public:
  // `take` (under the lock) takes the next job and is false when none is left; `work`
  // (without the lock) does it.
  OneWorker(std::function<bool()> take, std::function<void()> work);
  OneWorker(const OneWorker&) = delete;
  OneWorker& operator=(const OneWorker&) = delete;

  // Guards the owner's jobs as well as the worker's state.
  OwnedMutex& lock() { return lock_; }
  // Under the lock: makes the worker unless it runs. False when none could be made.
  bool start_locked();
  bool running_locked() const {
    SORVELIN_EXPECT_HELD(lock_);
    return running_;
  }
  // Set by stop_locked until the worker is gone; what it does may look at it.
  const std::atomic<bool>& stopping() const { return stop_; }
  // Under the lock: waits at most `ms` for the worker to end (after the job it does);
  // true when none runs.
  bool wait_end_locked(std::unique_lock<OwnedMutex>& held, unsigned ms);
  // Under the lock: asks the worker to stop after its job and waits at most `ms` for its
  // end. Once it is gone it may be started again; true then.
  bool stop_locked(std::unique_lock<OwnedMutex>& held, unsigned ms);

 private:
  static DWORD WINAPI thread_proc(LPVOID self);

  std::function<bool()> take_;
  std::function<void()> work_;
  OwnedMutex lock_;
  std::condition_variable_any ended_;
  std::atomic<bool> stop_{false};
  bool running_ = false;  // lock_
};
