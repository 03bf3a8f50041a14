// The Bookmarks dialog: the filter, the list and its keys, the layout.
#include "app/bookmarks.h"

#include "app/asked_key.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "resources/dialog_bookmarks.h"

#include <algorithm>

std::vector<Bookmark> g_bookmarks_all;
std::vector<size_t> g_bookmarks_shown;
std::wstring g_bookmarks_current_path;

namespace {

constexpr LRESULT kFilterCurrentFile = 0;
constexpr LRESULT kFilterAll = 1;

WNDPROC g_bookmarks_list_own = nullptr;

int selected_item(HWND list) {
  const int item = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  return item >= 0 && item < static_cast<int>(g_bookmarks_shown.size()) ? item : -1;
}

// Enter or a double click: the jump, then the dialog closes.
void jump_to_selected(HWND dialog) {
  const int item = selected_item(GetDlgItem(dialog, IDC_BOOKMARKS_LIST));
  if (item < 0) return;
  const Bookmark chosen = g_bookmarks_all[g_bookmarks_shown[static_cast<size_t>(item)]];
  jump_to_bookmark(chosen);
  EndDialog(dialog, IDOK);
}

// No question asked; a delete the database refuses is back at the next opening.
bool delete_selected(HWND list) {
  const int item = selected_item(list);
  if (item < 0) return false;
  db_bookmark_delete(g_bookmarks_all[g_bookmarks_shown[static_cast<size_t>(item)]].id);
  remove_listed_bookmark(list, item);
  const int left = static_cast<int>(g_bookmarks_shown.size());
  if (left > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::min(item, left - 1)), 0);
  speak_text(tr_utf8("Bookmark removed"), true);
  return true;
}

void init_dialog(HWND dialog) {
  translate_dialog(dialog);
  g_bookmarks_current_path.clear();
  if (g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size()))
    g_bookmarks_current_path = g_playlist[static_cast<size_t>(g_current_index)];
  g_bookmarks_all = db_bookmarks_load();
  const HWND filter = GetDlgItem(dialog, IDC_BOOKMARKS_FILTER);
  SendMessageW(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tr("Current file")));
  SendMessageW(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tr("All bookmarks")));
  SendMessageW(filter, CB_SETCURSEL, g_bookmarks_current_path.empty() ? kFilterAll : kFilterCurrentFile, 0);
  const HWND list = GetDlgItem(dialog, IDC_BOOKMARKS_LIST);
  g_bookmarks_list_own = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bookmarks_list_proc)));
  refresh_bookmarks_list(dialog);
  SetFocus(list);
}

// Pixels: the filter stays, the list takes what the Close button leaves.
void lay_out(HWND dialog, int w, int h) {
  SetWindowPos(GetDlgItem(dialog, IDC_BOOKMARKS_FILTER), nullptr, 35, 8, 120, 60, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_BOOKMARKS_LIST), nullptr, 7, 26, w - 14, h - 52, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, w - 57, h - 20, 50, 14, SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK bookmarks_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND dialog = GetParent(list);
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    if (key == VK_RETURN || key == VK_ESCAPE) return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN) {
    switch (wparam) {
      case VK_RETURN:
        jump_to_selected(dialog);
        return 0;
      case VK_ESCAPE:
        EndDialog(dialog, IDCANCEL);
        return 0;
      case VK_DELETE:
        if (delete_selected(list)) return 0;
        break;
      default:
        break;
    }
  }
  return CallWindowProcW(g_bookmarks_list_own, list, message, wparam, lparam);
}

INT_PTR CALLBACK bookmarks_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      return FALSE;  // the list has the focus already
    case WM_TIMER:
      if (wparam != IDT_BOOKMARKS_LISTING) return FALSE;
      if (!list_next_bookmarks(dialog)) KillTimer(dialog, IDT_BOOKMARKS_LISTING);
      return TRUE;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = 300;
      limits->ptMinTrackSize.y = 200;
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_BOOKMARKS_FILTER:
          if (HIWORD(wparam) != CBN_SELCHANGE) return FALSE;
          refresh_bookmarks_list(dialog);
          SetFocus(GetDlgItem(dialog, IDC_BOOKMARKS_LIST));
          return TRUE;
        case IDC_BOOKMARKS_LIST:
          if (HIWORD(wparam) != LBN_DBLCLK) return FALSE;
          jump_to_selected(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY: {
      KillTimer(dialog, IDT_BOOKMARKS_LISTING);
      const HWND list = GetDlgItem(dialog, IDC_BOOKMARKS_LIST);
      if (list && g_bookmarks_list_own)
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_bookmarks_list_own));
      g_bookmarks_list_own = nullptr;
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void show_bookmarks_dialog() {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_BOOKMARKS), g_main_window, bookmarks_dlg_proc, 0);
}
