/*
 * Keeps the user's global hot key bindings in memory, loads and saves them in the settings file's
 * Hotkeys section, registers them for the main window, and turns a WM_HOTKEY id back into a
 * command. load_hotkeys fills g_hotkey_bindings, giving each binding a fresh id from
 * g_next_hotkey_id, and register_hotkeys then needs g_main_window to exist. The four media keys
 * use fixed ids of their own and are registered next to the bindings. Each change made from the
 * Options page (enable, add, edit, remove) updates the registrations and saves at once.
 */
#include "app/hotkeys.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cwchar>

// A binding's action and the saved settings hold an index into this array, so new entries may only
// be appended. Names are translated when shown, through hotkey_action_name.
const std::array<GlobalHotkeyAction, kHotkeyActionCount> g_hotkey_actions = {{
    {IDM_PLAY_PAUSE, L"Play/Pause"},
    {IDM_PLAY, L"Play"},
    {IDM_PAUSE, L"Pause"},
    {IDM_STOP, L"Stop"},
    {IDM_PREVIOUS, L"Previous Track"},
    {IDM_NEXT, L"Next Track"},
    {IDM_SEEK_BACKWARD, L"Seek Backward"},
    {IDM_SEEK_FORWARD, L"Seek Forward"},
    {IDM_SEEK_UNIT_PREVIOUS, L"Previous Seek Unit"},
    {IDM_SEEK_UNIT_NEXT, L"Next Seek Unit"},
    {IDM_SPEAK_SEEK_UNIT, L"Speak Seek Unit"},
    {IDM_VOLUME_UP, L"Volume Up"},
    {IDM_VOLUME_DOWN, L"Volume Down"},
    {IDM_SPEAK_ELAPSED, L"Speak Elapsed"},
    {IDM_SPEAK_REMAINING, L"Speak Remaining"},
    {IDM_SPEAK_TOTAL, L"Speak Total"},
    {IDM_HOTKEY_NOW_PLAYING, L"Speak Now Playing"},
    {IDM_PARAM_PREVIOUS, L"Previous Effect"},
    {IDM_PARAM_NEXT, L"Next Effect"},
    {IDM_PARAM_UP, L"Increase Effect"},
    {IDM_PARAM_DOWN, L"Decrease Effect"},
    {IDM_TOGGLE_VOLUME_PARAM, L"Toggle Volume"},
    {IDM_TOGGLE_PITCH_PARAM, L"Toggle Pitch"},
    {IDM_TOGGLE_TEMPO_PARAM, L"Toggle Tempo"},
    {IDM_TOGGLE_RATE_PARAM, L"Toggle Rate"},
    {IDM_TOGGLE_REVERB, L"Toggle Reverb"},
    {IDM_TOGGLE_ECHO, L"Toggle Echo"},
    {IDM_TOGGLE_EQ, L"Toggle EQ"},
    {IDM_TOGGLE_COMPRESSOR, L"Toggle Compressor"},
    {IDM_TOGGLE_STEREO_WIDTH, L"Toggle Stereo Width"},
    {IDM_TOGGLE_CENTER_CANCEL, L"Toggle Center Cancel"},
    {IDM_TOGGLE_CONVOLUTION, L"Toggle Convolution Reverb"},
    {IDM_TOGGLE_SPATIAL, L"Toggle 3D Audio"},
    {IDM_TOGGLE_WINDOW, L"Toggle Window"},
    {IDM_YOUTUBE, L"YouTube Search"},
    {IDM_RECORD, L"Toggle Recording"},
    {IDM_SHUFFLE, L"Toggle Shuffle"},
    {IDM_DEVICE_MENU, L"Audio Device Menu"},
    {IDM_MUTE, L"Toggle Mute"},
}};

std::vector<HotkeyBinding> g_hotkey_bindings;
// Starts at 1 and only grows, so within a run an id freed by a removed binding is not given out
// again.
int32_t g_next_hotkey_id = 1;
// While false, register_hotkeys takes only the media keys.
bool g_hotkeys_enabled = true;

namespace {

constexpr const wchar_t* kSection = L"Hotkeys";

// A media key is registered with no modifiers under a fixed id, and this is the command its
// WM_HOTKEY posts.
struct MediaKey {
  int id;
  UINT vk;
  int command;
};
constexpr MediaKey kMediaKeys[] = {
    {HOTKEY_MEDIA_PLAY_PAUSE, VK_MEDIA_PLAY_PAUSE, IDM_PLAY_PAUSE},
    {HOTKEY_MEDIA_STOP, VK_MEDIA_STOP, IDM_STOP},
    {HOTKEY_MEDIA_PREVIOUS, VK_MEDIA_PREV_TRACK, IDM_PREVIOUS},
    {HOTKEY_MEDIA_NEXT, VK_MEDIA_NEXT_TRACK, IDM_NEXT},
};

// For example, key_name(L"Hotkey", 3) gives L"Hotkey3".
std::wstring key_name(const wchar_t* base, int index) { return base + std::to_wstring(index); }


}  // namespace

// Enabled defaults to on when the key is missing. A line that does not give three numbers, or that
// names an action outside the table, is skipped, so fewer bindings than Count may load.
void load_hotkeys() {
  if (g_ini_path.empty()) resolve_ini_path();
  g_hotkeys_enabled = ini_read_int(kSection, L"Enabled", 1, g_ini_path) != 0;
  g_hotkey_bindings.clear();
  for (int i : ini_numbered_keys(kSection, L"Hotkey", ini_read_int(kSection, L"Count", 0, g_ini_path), g_ini_path)) {
    // The text is cut to 63 characters before parsing. "3,80,36" gives modifiers 3 (MOD_ALT |
    // MOD_CONTROL), vk 80 (P) and action 36 (Toggle Shuffle).
    const std::wstring text = ini_read_text(kSection, key_name(L"Hotkey", i).c_str(), L"", g_ini_path).substr(0, 63);
    unsigned modifiers = 0, vk = 0;
    int action = -1;
    if (std::swscanf(text.c_str(), L"%u,%u,%d", &modifiers, &vk, &action) != 3) continue;
    if (action < 0 || action >= kHotkeyActionCount) continue;
    g_hotkey_bindings.push_back({g_next_hotkey_id++, modifiers, vk, action});
  }
}

// A RegisterHotKey failure is ignored. The media keys are taken even when Enabled is off, since
// that return comes after them.
void register_hotkeys() {
  if (!g_main_window) return;
  for (const MediaKey& key : kMediaKeys) RegisterHotKey(g_main_window, key.id, 0, key.vk);
  if (!g_hotkeys_enabled) return;
  // A combination taken already (by another program, or by an earlier binding) is left:
  // that binding never fires.
  for (const HotkeyBinding& b : g_hotkey_bindings) RegisterHotKey(g_main_window, b.id, b.modifiers, b.vk);
}

// Every binding's id is released, whether or not its registration had succeeded.
void unregister_hotkeys() {
  if (!g_main_window) return;
  for (const MediaKey& key : kMediaKeys) UnregisterHotKey(g_main_window, key.id);
  for (const HotkeyBinding& b : g_hotkey_bindings) UnregisterHotKey(g_main_window, b.id);
}

// The writes sit inside one profile batch, so the file is written once. Bindings are saved as
// Hotkey0 to Hotkey(n-1) in their current order; a reload keeps that order and gives new ids.
void save_hotkeys() {
  if (g_ini_path.empty()) resolve_ini_path();
  win32::begin_profile_batch(g_ini_path);
  ini_write_int(kSection, L"Enabled", g_hotkeys_enabled ? 1 : 0, g_ini_path);
  ini_write_int(kSection, L"Count", static_cast<int>(g_hotkey_bindings.size()), g_ini_path);
  for (size_t i = 0; i < g_hotkey_bindings.size(); ++i) {
    const HotkeyBinding& b = g_hotkey_bindings[i];
    const std::wstring value = std::to_wstring(b.modifiers) + L"," + std::to_wstring(b.vk) + L"," + std::to_wstring(b.action);
    ini_write_text(kSection, key_name(L"Hotkey", static_cast<int>(i)).c_str(), value, g_ini_path);
  }
  win32::end_profile_batch(g_ini_path);
}

// The modifiers always come in the order Ctrl, Alt, Shift, Win, whatever order their bits are in.
std::wstring hotkey_to_text(uint32_t modifiers, uint32_t vk) {
  std::wstring text;
  if (modifiers & MOD_CONTROL) text += L"Ctrl+";
  if (modifiers & MOD_ALT) text += L"Alt+";
  if (modifiers & MOD_SHIFT) text += L"Shift+";
  if (modifiers & MOD_WIN) text += L"Win+";
  // The layer names the key that was bound, in the interface language.
  const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  wchar_t name[64] = {};
  // GetKeyNameTextW takes the scan code in bits 16 to 23 of its argument, hence the shift. A key
  // with no name is shown as hex, so vk 0xB3 becomes "0xB3".
  if (GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 64) > 0) {
    text += name;
  } else {
    wchar_t code[8];
    std::swprintf(code, 8, L"0x%02X", vk);
    text += code;
  }
  return text;
}

// Media key ids are checked first, then the bindings' ids. The 0 returned when neither matches is
// what on_hotkey takes as nothing to post.
int hotkey_command(WPARAM hotkey_id) {
  for (const MediaKey& key : kMediaKeys)
    if (static_cast<WPARAM>(key.id) == hotkey_id) return key.command;
  for (const HotkeyBinding& b : g_hotkey_bindings)
    if (static_cast<WPARAM>(b.id) == hotkey_id) return g_hotkey_actions[b.action].command_id;
  return 0;
}

// The English name is looked up in UTF-8 for its translation; an index outside the table gives an
// empty string.
std::wstring hotkey_action_name(int32_t action) {
  if (action < 0 || action >= kHotkeyActionCount) return {};
  return tr(wide_to_utf8(g_hotkey_actions[static_cast<size_t>(action)].name).c_str());
}

std::wstring hotkey_binding_line(const HotkeyBinding& binding) {
  return hotkey_to_text(binding.modifiers, binding.vk) + L" - " + hotkey_action_name(binding.action);
}

// When the state does not change, nothing is registered, released or saved.
void set_hotkeys_enabled(bool enabled) {
  if (enabled == g_hotkeys_enabled) return;
  g_hotkeys_enabled = enabled;
  // Off releases the media keys too, until turned on again or the next start.
  if (enabled) register_hotkeys();
  else unregister_hotkeys();
  save_hotkeys();
}

// Everything is released and registered again, so g_hotkeys_enabled is respected: while it is off,
// only the media keys come back. The new binding is appended, so its index is the last one.
size_t add_hotkey_binding(const HotkeyEditRequest& request) {
  g_hotkey_bindings.push_back({g_next_hotkey_id++, request.modifiers, request.vk, request.action});
  unregister_hotkeys();
  register_hotkeys();
  save_hotkeys();
  return g_hotkey_bindings.size() - 1;
}

// The old combination is released before the new one is registered under the same id, so WM_HOTKEY
// still maps to this binding. An index out of range returns false and changes nothing.
bool edit_hotkey_binding(size_t index, const HotkeyEditRequest& request) {
  if (index >= g_hotkey_bindings.size()) return false;
  HotkeyBinding& b = g_hotkey_bindings[index];
  UnregisterHotKey(g_main_window, b.id);
  b.modifiers = request.modifiers;
  b.vk = request.vk;
  b.action = request.action;
  // Under the same id, also while global hot keys are off.
  RegisterHotKey(g_main_window, b.id, b.modifiers, b.vk);
  save_hotkeys();
  return true;
}

// Released while its id is still at hand. Later bindings move down one index but keep their ids,
// so hotkey_command still finds them.
bool remove_hotkey_binding(size_t index) {
  if (index >= g_hotkey_bindings.size()) return false;
  UnregisterHotKey(g_main_window, g_hotkey_bindings[index].id);
  g_hotkey_bindings.erase(g_hotkey_bindings.begin() + static_cast<std::ptrdiff_t>(index));
  save_hotkeys();
  return true;
}
