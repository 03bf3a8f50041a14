// Accelerator tables. Modifiers come from GetKeyState, which the layer keeps from the
// key events it queues, so they match the key message being translated.
#include "platform/win32/win32_accel.h"

#include "platform/win32/win32_internal.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>

namespace {

// Guards all three maps, held only while reading or copying them and never across SendMessageW.
std::mutex g_accel_lock;
// Each handle owns its own copy of the entries, so destroying one table leaves every other handle
// intact.
std::map<HACCEL, std::vector<ACCEL>> g_tables;
std::map<int, const std::vector<ACCEL>*> g_resources;
// Handles are counter values that are never reused: the first table made gets 0x20001, the next
// 0x20002.
uintptr_t g_last_accel = 0x20000;

HACCEL make_table(std::vector<ACCEL> entries) {
  std::lock_guard lock(g_accel_lock);
  HACCEL handle = reinterpret_cast<HACCEL>(++g_last_accel);
  g_tables[handle] = std::move(entries);
  return handle;
}

// Builds the FCONTROL/FSHIFT/FALT bits of the keys held down, where a negative GetKeyState means
// down; a virtual-key entry matches only this exact set, so a Ctrl+Shift press does not fire a
// Ctrl entry.
BYTE current_modifiers(const MSG* msg) {
  BYTE mods = 0;
  if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
  if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
  // Bit 29 of a WM_SYSKEYDOWN is the Alt context, should the key state lag behind.
  if (GetKeyState(VK_MENU) < 0 || (msg->message == WM_SYSKEYDOWN && (msg->lParam & 0x20000000)))
    mods |= FALT;
  return mods;
}

}  // namespace

void register_accelerator_table(int id, const std::vector<ACCEL>* table) {
  std::lock_guard lock(g_accel_lock);
  g_resources[id] = table;
}

HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR name) {
  if (!name) return nullptr;
  // The id comes from an integer resource or a "#digits" string such as "#12" giving 12; any other
  // name finds nothing.
  int id = 0;
  if (IS_INTRESOURCE(name))
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  else if (name[0] == L'#')
    id = static_cast<int>(wcstol(name + 1, nullptr, 10));
  else
    return nullptr;
  std::vector<ACCEL> entries;
  {
    std::lock_guard lock(g_accel_lock);
    auto it = g_resources.find(id);
    if (it == g_resources.end() || !it->second) return nullptr;
    // Copied under the lock, so the new handle is independent of the registered table.
    entries = *it->second;
  }
  return make_table(std::move(entries));
}

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) return nullptr;
  return make_table(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
  std::lock_guard lock(g_accel_lock);
  return g_tables.erase(accel) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL accel, LPACCEL entries, int count) {
  std::lock_guard lock(g_accel_lock);
  auto it = g_tables.find(accel);
  if (it == g_tables.end()) return 0;
  const std::vector<ACCEL>& table = it->second;
  if (!entries) return static_cast<int>(table.size());
  // For example, a count of 10 on a 3-entry table copies 3.
  int copied = std::min(count, static_cast<int>(table.size()));
  for (int i = 0; i < copied; ++i) entries[i] = table[i];
  return copied;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL accel, LPMSG msg) {
  if (!hwnd || !msg) return 0;
  UINT message = msg->message;
  bool key = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  bool character = message == WM_CHAR || message == WM_SYSCHAR;
  if (!key && !character) return 0;

  // A copy, so that the lock is not held while the WM_COMMAND handler runs and possibly changes
  // tables.
  std::vector<ACCEL> table;
  {
    std::lock_guard lock(g_accel_lock);
    auto it = g_tables.find(accel);
    if (it == g_tables.end()) return 0;
    table = it->second;
  }
  BYTE mods = key ? current_modifiers(msg) : 0;
  for (const ACCEL& entry : table) {
    if (entry.key != static_cast<WORD>(msg->wParam)) continue;
    if (entry.fVirt & FVIRTKEY) {
      if (!key || (entry.fVirt & (FSHIFT | FCONTROL | FALT)) != mods) continue;
    } else {
      // A character entry with FALT matches only WM_SYSCHAR, and one without it only WM_CHAR.
      if (!character || ((entry.fVirt & FALT) != 0) != (message == WM_SYSCHAR)) continue;
    }
    // A greyed menu item takes its key without running, as on Windows.
    if (!win32::menu_command_greyed(hwnd, entry.cmd))
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    // The first matching entry wins, and the key counts as taken even when the command was not
    // sent.
    return 1;
  }
  return 0;
}
