// Global hot keys: the user's bindings of key combinations to 39 actions, kept in the
// [Hotkeys] section, and the four media keys, always taken. A pressed one reaches the
// main window as WM_HOTKEY, which posts the action's command.
#pragma once

#include "platform/win32/win32_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct HotkeyBinding {
  int32_t id;          // given to RegisterHotKey
  uint32_t modifiers;  // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
  uint32_t vk;
  int32_t action;      // index into g_hotkey_actions
};

struct GlobalHotkeyAction {
  int command_id;
  const wchar_t* name;  // the English name, a key of the translation tables
};

// Stored by index: the order is part of the settings format.
constexpr int kHotkeyActionCount = 39;
extern const std::array<GlobalHotkeyAction, kHotkeyActionCount> g_hotkey_actions;

extern std::vector<HotkeyBinding> g_hotkey_bindings;  // in the order loaded or added
extern int32_t g_next_hotkey_id;                      // never reused
extern bool g_hotkeys_enabled;

// In and out of the Assign Global Hotkey dialog.
struct HotkeyEditRequest {
  uint32_t modifiers = 0;
  uint32_t vk = 0;
  int32_t action = 0;
  bool editing = false;
};

// Before the main window exists.
void load_hotkeys();
// The media keys whatever Enabled says, then the bindings when enabled; a combination
// another program holds is left unregistered. Nothing without a main window.
void register_hotkeys();
// The media keys and every binding, enabled or not.
void unregister_hotkeys();
// Enabled, Count and the bindings; keys past Count stay in the file, unread.
void save_hotkeys();
// "Ctrl+Alt+F5": the modifiers, then the name of the key bound.
std::wstring hotkey_to_text(uint32_t modifiers, uint32_t vk);
// An action's name in the interface's language.
std::wstring hotkey_action_name(int32_t action);
// The command a pressed hot key posts; 0 for none.
int hotkey_command(WPARAM hotkey_id);

// Dialog 600; its parameter is a HotkeyEditRequest. Returns 1 (OK) or 2 (Cancel).
INT_PTR CALLBACK hotkey_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Runs dialog 600 over `owner` for `request`; true for OK.
bool run_hotkey_dialog(HWND owner, HotkeyEditRequest& request);

// What the Options dialog's Global Hotkeys page does, each at once and saved.
// One line of its list: "Ctrl+P - Toggle Shuffle".
std::wstring hotkey_binding_line(const HotkeyBinding& binding);
// The Enable box: registers or releases everything, the media keys included.
void set_hotkeys_enabled(bool enabled);
// A new binding with the next id; its index.
size_t add_hotkey_binding(const HotkeyEditRequest& request);
// The binding at `index` takes the request's combination and action under its id.
bool edit_hotkey_binding(size_t index, const HotkeyEditRequest& request);
bool remove_hotkey_binding(size_t index);
