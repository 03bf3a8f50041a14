// The Playlist Manager's dialog: its list, layout, Save, double click and following the
// current entry.
#include "app/playlist_manager.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"
#include "playback/playlist_notice.h"
#include "playback/playlist_save.h"
#include "resources/dialog_playlist_manager.h"

#include <string>

HWND g_playlist_list = nullptr;
WNDPROC g_playlist_list_prev_proc = nullptr;

namespace {

constexpr size_t kItemChars = 511;
constexpr DWORD kSaveNameChars = 260;

std::wstring item_text(size_t position, const std::wstring& entry) {
  std::wstring text = std::to_wstring(position + 1) + L". ";
  text += file_name_of(entry);
  if (text.size() > kItemChars) text.resize(kItemChars);
  return text;
}

void select_only(HWND list, int index) {
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  SendMessageW(list, LB_SETSEL, TRUE, index);
  SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(index), 0);
}

void save_playlist(HWND dialog) {
  if (g_playlist.empty()) {
    MessageBoxW(dialog, tr("Playlist is empty."), tr("Save Playlist"), MB_ICONINFORMATION);
    return;
  }
  std::wstring file(kSaveNameChars, L'\0');
  file.replace(0, 12, L"playlist.m3u");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  // File-dialog filter names stay English.
  ofn.lpstrFilter = L"M3U Playlist (*.m3u)\0*.m3u\0M3U8 Playlist (*.m3u8)\0*.m3u8\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kSaveNameChars;
  ofn.lpstrDefExt = L"m3u";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&ofn)) return;
  // Success is told only of a file that is there whole.
  if (!save_playlist_m3u(file.c_str(), g_playlist)) {
    MessageBoxW(dialog, tr("Failed to save playlist."), tr("Error"), MB_ICONERROR);
    return;
  }
  speak_text(tr_utf8("Playlist saved"));
}

void play_caret_and_close(HWND dialog) {
  const int caret = static_cast<int>(SendMessageW(g_playlist_list, LB_GETCARETINDEX, 0, 0));
  if (caret < 0 || caret >= static_cast<int>(g_playlist.size())) return;
  play_index(caret, true);
  EndDialog(dialog, 1);
}

void init_dialog(HWND dialog) {
  translate_dialog(dialog);
  g_playlist_dialog = dialog;
  g_playlist_list = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
  g_playlist_list_prev_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(g_playlist_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(playlist_list_proc)));
  fill_playlist_list(g_playlist_list, g_current_index);
  SetFocus(g_playlist_list);
}

// Pixels: the list takes what the button row leaves.
void lay_out(HWND dialog, int w, int h) {
  SetWindowPos(GetDlgItem(dialog, IDC_PLAYLIST_LIST), nullptr, 7, 7, w - 14, h - 40, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_PLAYLIST_SAVE), nullptr, 7, h - 27, 50, 14, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_PLAYLIST_HELP), nullptr, 62, h - 25, w - 69, 14, SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace

void fill_playlist_list(HWND list, int32_t index) {
  // Drawing off: the items go in as one insertion, not one change per item.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < g_playlist.size(); ++i)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item_text(i, g_playlist[i]).c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  if (index >= 0 && index < static_cast<int32_t>(g_playlist.size())) select_only(list, index);
  InvalidateRect(list, nullptr, TRUE);
}

std::vector<int32_t> get_selected_items(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int32_t> items(static_cast<size_t>(count));
  const LRESULT got =
      SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
  items.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return items;
}

INT_PTR CALLBACK playlist_manager_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      return FALSE;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = 350;
      limits->ptMinTrackSize.y = 200;
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_PLAYLIST_SAVE:
          save_playlist(dialog);
          return TRUE;
        case IDC_PLAYLIST_LIST:
          if (HIWORD(wparam) != LBN_DBLCLK) return FALSE;
          play_caret_and_close(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_PLAYLIST_TRACK_CHANGED:
      if (g_playlist_follow && g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size()))
        select_only(g_playlist_list, g_current_index);
      return TRUE;
    case WM_DESTROY:
      if (g_playlist_list && g_playlist_list_prev_proc)
        SetWindowLongPtrW(g_playlist_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_playlist_list_prev_proc));
      g_playlist_list = nullptr;
      g_playlist_list_prev_proc = nullptr;
      g_playlist_dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void cmd_playlist_manager() {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAYLIST_MANAGER), g_main_window,
                  playlist_manager_dlg_proc, 0);
}
