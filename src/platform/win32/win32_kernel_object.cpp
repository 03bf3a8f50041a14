// The handle table behind HANDLE values of kernel objects.
#include "platform/win32/win32_kernel_object.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"

#include <mutex>
#include <unordered_map>

namespace win32 {
namespace {

std::mutex g_handle_mutex;
std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> g_handles;
// Handle values are never reused, so a stale handle cannot reach a newer object.
uintptr_t g_next_handle = 0x1000;

}  // namespace

DWORD KernelObject::wait(DWORD ms) {
  // Objects that cannot be waited on.
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE make_handle(KernelObject* object) {
  if (!object) return nullptr;
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  const uintptr_t value = g_next_handle;
  g_next_handle += 4;
  g_handles.emplace(value, std::shared_ptr<KernelObject>(object));
  return reinterpret_cast<HANDLE>(value);
}

KernelObject* object_from_handle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_handles.end() ? nullptr : it->second.get();
}

std::shared_ptr<KernelObject> retain_object(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_handles.end() ? nullptr : it->second;
}

bool release_handle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(g_handle_mutex);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_handles.end()) return false;
  object = std::move(it->second);
  g_handles.erase(it);
  return true;
}

}  // namespace win32
