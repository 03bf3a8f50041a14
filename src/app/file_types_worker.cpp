// File types changed on a worker: the start and the Options dialog ask, the window goes
// on at once. One change runs at a time; what is asked meanwhile runs after it.
#include "app/file_types.h"

#include "app/one_worker.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_associations.h"

#include <mutex>
#include <optional>

namespace {

std::optional<bool> g_asked;  // the change not started yet: on or off (the worker's lock)
bool g_on = false;            // the change the worker makes

// Never destroyed: a worker let go at the close may still end after static destructors.
OneWorker& g_worker = *new OneWorker(
    [] {
      if (!g_asked) return false;
      g_on = *g_asked;
      g_asked.reset();
      return true;
    },
    [] {
      // The window's keys and sound come first; the desktop's tool started here inherits it.
      thread_local bool lowered = false;
      if (!lowered) lowered = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST) != FALSE;
      // The files are written in a moment and always whole; a close ends only the
      // desktop's tool, which may hang.
      if (g_on)
        register_all_file_types();
      else
        unregister_all_file_types();
    });

}  // namespace

void register_file_types_later(bool on) {
  std::lock_guard lock(g_worker.lock());
  if (g_worker.stopping()) return;
  g_asked = on;
  if (!g_worker.start_locked()) g_asked.reset();
}

bool file_types_busy() {
  std::lock_guard lock(g_worker.lock());
  return g_worker.running_locked();
}

bool stop_file_types(unsigned ms) {
  std::unique_lock lock(g_worker.lock());
  g_asked.reset();
  win32::stop_desktop_tools(true);
  if (!g_worker.stop_locked(lock, ms)) return false;
  // Gone: a window made again may ask again.
  win32::stop_desktop_tools(false);
  return true;
}
