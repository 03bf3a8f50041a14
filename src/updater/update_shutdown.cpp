/*
 * Shared stop signal and live-thread count for the updater's threads. Every flag change and count
 * change happens under g_stop_lock, and waiters are woken through g_stop_changed.
 */
#include "updater/update_shutdown.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Never destroyed: detached threads may still wait on them at exit.
std::atomic<LONG>& g_stop = *new std::atomic<LONG>(0);
std::mutex& g_stop_lock = *new std::mutex;
std::condition_variable& g_stop_changed = *new std::condition_variable;
int g_running = 0;  // updater threads started and not yet ended (g_stop_lock)

}  // namespace

const std::atomic<LONG>& update_stop_flag() { return g_stop; }

bool wait_unless_updates_stop(DWORD ms) {
  std::unique_lock lock(g_stop_lock);
  // True when the full time passed, false as soon as the stop flag is seen.
  return !g_stop_changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stop.load() != 0; });
}

void update_thread_starting() {
  std::lock_guard lock(g_stop_lock);
  ++g_running;
}

void update_thread_ended() {
  {
    std::lock_guard lock(g_stop_lock);
    // Unlocked before notifying, so woken waiters can take the lock at once.
    --g_running;
  }
  g_stop_changed.notify_all();
}

bool stop_update_threads(DWORD ms) {
  std::unique_lock lock(g_stop_lock);
  // The flag is set under the lock, so a waiter cannot check it and then miss this notify.
  g_stop = 1;
  g_stop_changed.notify_all();
  return g_stop_changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_running == 0; });
}

void reset_update_threads() {
  std::lock_guard lock(g_stop_lock);
  // Clears only the flag and leaves the thread count as it is.
  g_stop = 0;
}
