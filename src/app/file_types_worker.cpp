// File types changed on a worker: the start and the Options dialog ask, the window goes
// on at once. One change runs at a time; what is asked meanwhile runs after it.
#include "app/file_types.h"

#include "platform/win32/win32.h"
#include "platform/win32/win32_associations.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// Never destroyed: a worker let go at the close may still end after static destructors.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_worker_ended = *new std::condition_variable;
std::atomic<bool>& g_stop = *new std::atomic<bool>(false);
std::optional<bool> g_asked;  // the change not started yet: on or off (g_lock)
bool g_running = false;       // a worker runs (g_lock)

DWORD WINAPI file_types_thread(LPVOID) {
  for (;;) {
    bool on = false;
    {
      std::lock_guard lock(g_lock);
      if (!g_asked || g_stop) {
        g_running = false;
        g_asked.reset();
        break;
      }
      on = *g_asked;
      g_asked.reset();
    }
    // The files are written in a moment and always whole; a close ends only the
    // desktop's tool, which may hang.
    if (on)
      register_all_file_types();
    else
      unregister_all_file_types();
  }
  g_worker_ended.notify_all();
  return 0;
}

}  // namespace

void register_file_types_later(bool on) {
  std::lock_guard lock(g_lock);
  if (g_stop) return;
  g_asked = on;
  if (g_running) return;
  HANDLE thread = CreateThread(nullptr, 0, file_types_thread, nullptr, 0, nullptr);
  if (!thread) {
    g_asked.reset();
    return;
  }
  g_running = true;
  CloseHandle(thread);
}

bool file_types_busy() {
  std::lock_guard lock(g_lock);
  return g_running;
}

bool stop_file_types(unsigned ms) {
  std::unique_lock lock(g_lock);
  g_stop = true;
  win32::stop_desktop_tools(true);
  if (!g_worker_ended.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_running; })) return false;
  // Gone: a window made again may ask again.
  g_stop = false;
  win32::stop_desktop_tools(false);
  return true;
}
