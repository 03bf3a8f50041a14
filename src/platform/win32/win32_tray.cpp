// Shell_NotifyIconW: the icons this process shows, kept here, shown by the tray host.
#include "platform/win32/win32_tray.h"

#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <vector>

namespace win32 {
namespace {

// One entry per (window, id) that the host accepted; there is no locking, so every access must
// come from the UI thread.
std::vector<TrayIconState> g_icons;  // UI thread only
std::unique_ptr<TrayHost> g_host;

TrayHost* host() {
  // Created lazily on the first NIM_ADD; MODIFY and DELETE only reach icons that a host has
  // already accepted.
  if (!g_host) g_host = make_qt_tray_host();
  return g_host.get();
}

std::vector<TrayIconState>::iterator find_icon(HWND window, UINT id) {
  return std::find_if(g_icons.begin(), g_icons.end(),
                      [&](const TrayIconState& icon) { return icon.window == window && icon.id == id; });
}

void take_fields(TrayIconState& icon, const NOTIFYICONDATAW& data) {
  if (data.uFlags & NIF_MESSAGE) icon.callback = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) {
    // The tip is cut at its first null, and at 127 characters if none is found.
    const size_t length = std::find(data.szTip, data.szTip + 127, L'\0') - data.szTip;
    icon.tip.assign(data.szTip, length);
  }
}

}  // namespace

void set_tray_host(std::unique_ptr<TrayHost> replacement) {
  // Replacing the host destroys the old one, and the list is cleared so that no entry outlives the
  // host showing it.
  g_icons.clear();
  g_host = std::move(replacement);
}

void tray_icon_event(HWND window, UINT id, UINT mouse_message) {
  const auto it = find_icon(window, id);
  // Dropped if the icon is gone, has no callback message (0), or its window has been destroyed.
  if (it == g_icons.end() || !it->callback || !IsWindow(window)) return;
  PostMessageW(window, it->callback, id, static_cast<LPARAM>(mouse_message));
}

}  // namespace win32

using namespace win32;

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  // Rejected off the UI thread, since g_icons is unsynchronised.
  if (!data || !on_ui_thread()) return FALSE;
  const auto it = find_icon(data->hWnd, data->uID);
  switch (message) {
    case NIM_ADD: {
      if (it != g_icons.end() || !IsWindow(data->hWnd)) return FALSE;
      TrayIconState icon;
      icon.window = data->hWnd;
      icon.id = data->uID;
      take_fields(icon, *data);
      TrayHost* shown_by = host();
      // The icon is recorded only after the host shows it, so a failed add leaves no entry behind.
      if (!shown_by || !shown_by->available() || !shown_by->add(icon)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
      g_icons.push_back(icon);
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == g_icons.end()) return FALSE;
      take_fields(*it, *data);
      if (g_host) g_host->update(*it);
      return TRUE;
    case NIM_DELETE:
      if (it == g_icons.end()) return FALSE;
      if (g_host) g_host->remove(it->window, it->id);
      g_icons.erase(it);
      return TRUE;
    default:
      return FALSE;
  }
}
