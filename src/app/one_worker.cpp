#include "app/one_worker.h"

#include "platform/win32/win32.h"

#include <chrono>
#include <utility>

OneWorker::OneWorker(std::function<bool()> take, std::function<void()> work)
    : take_(std::move(take)), work_(std::move(work)) {}

bool OneWorker::start_locked() {
  SORVELIN_EXPECT_HELD(lock_);
  if (running_) return true;
  HANDLE thread = CreateThread(nullptr, 0, thread_proc, this, 0, nullptr);
  if (!thread) return false;
  running_ = true;
  CloseHandle(thread);
  return true;
}

DWORD WINAPI OneWorker::thread_proc(LPVOID self) {
  auto* worker = static_cast<OneWorker*>(self);
  for (;;) {
    {
      std::lock_guard held(worker->lock_);
      if (worker->stop_ || !worker->take_()) {
        worker->running_ = false;
        break;
      }
    }
    worker->work_();
  }
  worker->ended_.notify_all();
  return 0;
}

bool OneWorker::wait_end_locked(std::unique_lock<OwnedMutex>& held, unsigned ms) {
  SORVELIN_EXPECT(held.mutex() == &lock_ && lock_.held_here(), "called with the worker's lock held");
  return ended_.wait_for(held, std::chrono::milliseconds(ms), [this] { return !running_; });
}

bool OneWorker::stop_locked(std::unique_lock<OwnedMutex>& held, unsigned ms) {
  SORVELIN_EXPECT(held.mutex() == &lock_ && lock_.held_here(), "called with the worker's lock held");
  stop_ = true;
  if (!wait_end_locked(held, ms)) return false;
  stop_ = false;
  return true;
}
