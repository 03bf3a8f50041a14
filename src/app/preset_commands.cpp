/*
 * Builds the effect-preset popup menu from list_effect_presets, turns its command ids back into
 * preset names, and runs a modal dialog asking for a new preset's name. Load and delete ids are
 * offsets from their first id, and on_preset_command re-reads the list and takes the name at that
 * offset. That works only while the list keeps its order between showing the menu and the command.
 * The save dialog leaves the cleaned name in a file-local string, which show_save_preset_dialog
 * clears before the dialog and reads after it.
 */
#include "app/preset_commands.h"

#include "audio/effect_presets.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "resources/dialog_save_preset.h"

#include <algorithm>
#include <vector>

namespace {

std::wstring g_typed_preset_name;  // what the save dialog leaves behind

}  // namespace

void show_preset_menu(HWND owner) {
  const std::vector<std::wstring> names = list_effect_presets();
  HMENU menu = CreatePopupMenu();
  if (names.empty()) {
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, tr("(No presets saved)"));
  } else {
    // At most kPresetsInMenu names are offered, the first ones of the list, and the Delete submenu
    // lists the same ones.
    const size_t shown = std::min<size_t>(names.size(), kPresetsInMenu);
    for (size_t i = 0; i < shown; ++i) AppendMenuW(menu, MF_STRING, IDM_LOAD_PRESET_FIRST + i, names[i].c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    HMENU remove = CreatePopupMenu();
    for (size_t i = 0; i < shown; ++i) AppendMenuW(remove, MF_STRING, IDM_DELETE_PRESET_FIRST + i, names[i].c_str());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(remove), tr("&Delete preset"));
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_SAVE_PRESET, tr("&Save current as new preset..."));
  RECT frame{};
  GetWindowRect(owner, &frame);
  POINT at{};
  GetCursorPos(&at);
  // The menu opens at the mouse when it is over the owner window, or else 20 by 40 pixels inside
  // the window's top-left corner.
  const bool inside = at.x >= frame.left && at.x < frame.right && at.y >= frame.top && at.y < frame.bottom;
  if (!inside) at = {frame.left + 20, frame.top + 40};
  TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
  DestroyMenu(menu);
}

bool on_preset_command(int id) {
  if (id == IDM_SAVE_PRESET) {
    show_save_preset_dialog();
    return true;
  }
  const bool load = id >= IDM_LOAD_PRESET_FIRST && id <= IDM_LOAD_PRESET_LAST;
  const bool remove = id >= IDM_DELETE_PRESET_FIRST && id <= IDM_DELETE_PRESET_LAST;
  if (!load && !remove) return false;
  const std::vector<std::wstring> names = list_effect_presets();
  const size_t index = static_cast<size_t>(id - (load ? IDM_LOAD_PRESET_FIRST : IDM_DELETE_PRESET_FIRST));
  // An offset past the current list, after the list shrank, is still treated as handled but does
  // nothing.
  if (index >= names.size()) return true;
  const std::wstring name = names[index];
  if (load && load_effect_preset(name)) speak_wide(L"Loaded preset " + name, true);
  if (remove && delete_effect_preset(name)) speak_wide(L"Deleted preset " + name, true);
  return true;
}

INT_PTR CALLBACK save_preset_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      translate_dialog(dialog);
      // At most 127 characters, so the name and its terminator fit the 128-character buffer read
      // on OK.
      SendDlgItemMessageW(dialog, IDC_SAVE_PRESET_NAME, EM_LIMITTEXT, 127, 0);
      SetFocus(GetDlgItem(dialog, IDC_SAVE_PRESET_NAME));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        wchar_t text[128] = {};
        GetDlgItemTextW(dialog, IDC_SAVE_PRESET_NAME, text, 128);
        g_typed_preset_name = clean_preset_name(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void show_save_preset_dialog() {
  // Cleared first, so a cancelled dialog leaves no name to save.
  g_typed_preset_name.clear();
  const INT_PTR result =
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SAVE_PRESET), g_main_window, save_preset_dlg_proc, 0);
  if (result == IDOK && !g_typed_preset_name.empty() && save_effect_preset(g_typed_preset_name))
    speak_wide(std::wstring(tr("Saved preset")) + L" " + g_typed_preset_name, true);
}
