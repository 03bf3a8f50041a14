// The Song History dialog: the rows with their time column, Copy, Clear, the list's keys
// and the layout.
#include "app/song_history.h"

#include "app/asked_key.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "resources/dialog_song_history.h"

#include <cstring>
#include <ctime>

// Filled by fill_song_history_list from the database; copy_selected indexes it by the list's
// selected row.
std::vector<SongHistoryEntry> g_song_history_entries;

namespace {

// Dialog template units: the times form a column after the titles.
constexpr int kTimeColumn = 260;

// The list's own procedure, called for everything song_history_list_proc does not handle and
// restored at WM_DESTROY.
WNDPROC g_song_history_list_own = nullptr;

// The tab puts the time under the tab stop set in init_dialog. The time is local, year-month-day
// then hours:minutes:seconds, which is 19 characters and fits the 32 of the buffer. When the
// conversion fails, the row ends at the tab with no time.
std::wstring row_text(const SongHistoryEntry& entry) {
  std::wstring row = entry.title + L'\t';
  const std::time_t time = static_cast<std::time_t>(entry.timestamp);
  std::tm local{};
  char when[32];
  if (localtime_r(&time, &local) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local) > 0)
    row += utf8_to_wide(when);
  return row;
}

void copy_selected(HWND dialog) {
  // LB_GETCURSEL gives -1 with no selection; that value, and any row past the vector, copies
  // nothing.
  const int row = static_cast<int>(SendDlgItemMessageW(dialog, IDC_SONG_HISTORY_LIST, LB_GETCURSEL, 0, 0));
  if (row < 0 || row >= static_cast<int>(g_song_history_entries.size())) return;
  copy_song_to_clipboard(dialog, g_song_history_entries[static_cast<size_t>(row)].title);
}

void clear_history(HWND dialog) {
  // Anything but Yes leaves the history untouched.
  if (MessageBoxW(dialog, tr("Clear all song history?"), tr("Song History"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  db_song_history_clear();
  fill_song_history_list(dialog);
  // The focus goes back to the list once the box has closed.
  SetFocus(GetDlgItem(dialog, IDC_SONG_HISTORY_LIST));
}

void init_dialog(HWND dialog) {
  translate_dialog(dialog);
  const HWND list = GetDlgItem(dialog, IDC_SONG_HISTORY_LIST);
  // One tab stop, at the time column.
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&kTimeColumn));
  // Subclassed before the fill, so Esc and Ctrl+C work on the first rows shown.
  g_song_history_list_own = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(song_history_list_proc)));
  fill_song_history_list(dialog);
  SetFocus(list);
}

// Pixels: the list takes what the button row leaves.
void lay_out(HWND dialog, int w, int h) {
  // The list keeps 7-pixel margins on each side and leaves 50 pixels below it for the button row
  // at h - 22: for a client area of 300 by 200 it is 286 by 150.
  SetWindowPos(GetDlgItem(dialog, IDC_SONG_HISTORY_LIST), nullptr, 7, 22, w - 14, h - 50, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_SONG_HISTORY_COPY), nullptr, 7, h - 22, 50, 14, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_SONG_HISTORY_CLEAR), nullptr, 62, h - 22, 50, 14, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, w - 57, h - 22, 50, 14, SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace

// Row i ends up as element i, newest first. The newest row is selected so the list has a current
// item; an empty history leaves nothing selected.
void fill_song_history_list(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_SONG_HISTORY_LIST);
  g_song_history_entries = db_song_history_load();
  // Drawing off: the rows go in as one insertion, not one change per row.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const SongHistoryEntry& entry : g_song_history_entries)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row_text(entry).c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  if (!g_song_history_entries.empty()) SendMessageW(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void copy_song_to_clipboard(HWND owner, const std::wstring& title) {
  // An empty title or a failed open returns before anything on the clipboard changes.
  if (title.empty() || !OpenClipboard(owner)) return;
  EmptyClipboard();
  // Room for the terminator too: a 5-character title takes 12 bytes.
  const size_t bytes = (title.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) {
    CloseClipboard();
    return;
  }
  std::memcpy(GlobalLock(block), title.c_str(), bytes);
  GlobalUnlock(block);
  // Said only of a title the clipboard took.
  if (SetClipboardData(CF_UNICODETEXT, block))
    speak_text(tr_utf8("Song copied"), true);
  else
    GlobalFree(block);
  // Reached on every path after the clipboard was opened, apart from the allocation failure, which
  // closes it above.
  CloseClipboard();
}

LRESULT CALLBACK song_history_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND dialog = GetParent(list);
  switch (message) {
    case WM_GETDLGCODE:
      // Without claiming Esc, the dialog manager would handle it before a WM_KEYDOWN reached the
      // list.
      if (asked_key(lparam) == VK_ESCAPE) return DLGC_WANTALLKEYS;
      break;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        EndDialog(dialog, IDCANCEL);
        return 0;
      }
      // GetKeyState is negative while Ctrl is held down.
      if (wparam == 'C' && GetKeyState(VK_CONTROL) < 0) {
        copy_selected(dialog);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == 3) return 0;  // what Ctrl+C types: the list would search for it
      break;
    default:
      break;
  }
  // Arrows, typing and everything else go to the list's own procedure.
  return CallWindowProcW(g_song_history_list_own, list, message, wparam, lparam);
}

INT_PTR CALLBACK song_history_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      return FALSE;  // the list has the focus already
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
        case IDC_SONG_HISTORY_COPY:
          copy_selected(dialog);
          return TRUE;
        case IDC_SONG_HISTORY_CLEAR:
          clear_history(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY: {
      const HWND list = GetDlgItem(dialog, IDC_SONG_HISTORY_LIST);
      // The list's original procedure goes back before the window is destroyed, and the saved
      // pointer is cleared for the next opening.
      if (list && g_song_history_list_own)
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_song_history_list_own));
      g_song_history_list_own = nullptr;
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void show_song_history_dialog() {
  // Modal and owned by the main window.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SONG_HISTORY), g_main_window,
                  song_history_dlg_proc, 0);
}
