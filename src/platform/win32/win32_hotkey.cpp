// RegisterHotKey and UnregisterHotKey: the combinations this process holds, kept here,
// taken from the desktop by the grabber. A combination is held once: a second
// registration of it fails here as on Windows, whichever window asks.
#include "platform/win32/win32_hotkey.h"

#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_owner_checks.h"

#include <algorithm>
#include <vector>

namespace win32 {
namespace {

struct Registration {
  HWND window;
  int id;
  UINT modifiers;
  UINT vk;
};

constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

std::vector<Registration> g_registrations;  // UI thread only
std::unique_ptr<HotkeyGrabber> g_grabber;
bool g_grabber_made = false;

HotkeyGrabber* grabber() {
  if (!g_grabber_made) {
    g_grabber_made = true;
    // Without a way to take keys from the desktop (Wayland's own, offscreen) a
    // registration is kept and simply never fires.
    g_grabber = make_x11_hotkey_grabber();
  }
  return g_grabber.get();
}

BOOL register_now(HWND hwnd, int id, UINT modifiers, UINT vk) {
  SORVELIN_EXPECT_UI_THREAD();
  modifiers &= kModifierMask;  // MOD_NOREPEAT and unknown bits
  if (!hwnd || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (vk == 0 || vk > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Registration& r : g_registrations)
    if ((r.modifiers == modifiers && r.vk == vk) || (r.window == hwnd && r.id == id)) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  if (HotkeyGrabber* g = grabber(); g && !g->grab(modifiers, vk)) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  g_registrations.push_back({hwnd, id, modifiers, vk});
  return TRUE;
}

BOOL unregister_now(HWND hwnd, int id) {
  SORVELIN_EXPECT_UI_THREAD();
  const auto it = std::find_if(g_registrations.begin(), g_registrations.end(),
                               [&](const Registration& r) { return r.window == hwnd && r.id == id; });
  if (it == g_registrations.end()) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  if (g_grabber) g_grabber->release(it->modifiers, it->vk);
  g_registrations.erase(it);
  return TRUE;
}

}  // namespace

void set_hotkey_grabber(std::unique_ptr<HotkeyGrabber> replacement) {
  g_registrations.clear();
  g_grabber = std::move(replacement);
  g_grabber_made = true;
}

bool hotkey_pressed(UINT modifiers, UINT vk) {
  for (const Registration& r : g_registrations)
    if (r.modifiers == (modifiers & kModifierMask) && r.vk == vk && IsWindow(r.window)) {
      PostMessageW(r.window, WM_HOTKEY, static_cast<WPARAM>(r.id), MAKELPARAM(r.modifiers, r.vk));
      return true;
    }
  return false;
}

}  // namespace win32

using namespace win32;

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  BOOL result = FALSE;
  DWORD error = 0;
  run_on_ui_thread([&] {
    result = register_now(hwnd, id, modifiers, vk);
    error = GetLastError();
  });
  SetLastError(error);
  return result;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  BOOL result = FALSE;
  DWORD error = 0;
  run_on_ui_thread([&] {
    result = unregister_now(hwnd, id);
    error = GetLastError();
  });
  SetLastError(error);
  return result;
}
