/*
 * Asks for a time in a modal dialog and seeks there. On OK the dialog procedure parses the edit's
 * text into g_jump_to_time_seconds, and cmd_jump_to_time seeks only when the dialog ended with OK
 * and that value is not negative.
 */
#include "app/jump_to_time.h"

#include "app/main_window.h"
#include "core/field_scan.h"
#include "core/localisation.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "playback/transport.h"
#include "resources/dialog_jump_to_time.h"

#include <climits>

double g_jump_to_time_seconds = -1;

double parse_jump_time(const std::wstring& text) {
  // -1 marks a refused entry; a match above INT_MAX seconds, about 68 years, is refused as well.
  const TimeFields time = scan_time_fields(wide_to_utf8(text), true);
  // A field or a time past what an int holds is refused, never wrapped.
  if (time.status != ScanStatus::MATCHED || time.seconds > INT_MAX) return -1;
  return time.seconds;
}

INT_PTR CALLBACK jump_to_time_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      translate_dialog(dialog);
      HWND edit = GetDlgItem(dialog, IDC_JUMP_TO_TIME_EDIT);
      SetWindowTextW(edit, format_seconds(current_position_seconds()).c_str());
      // The whole current position is selected, so typing replaces it.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      // FALSE keeps the focus set just above, where TRUE would let the dialog manager move it to
      // its first control.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        wchar_t text[64] = {};
        // At most 63 characters are read, plus the NUL.
        GetDlgItemTextW(dialog, IDC_JUMP_TO_TIME_EDIT, text, 64);
        g_jump_to_time_seconds = parse_jump_time(text);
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

void cmd_jump_to_time() {
  // Reset before each dialog, so a value from an earlier one is never used.
  g_jump_to_time_seconds = -1;
  const INT_PTR result =
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_JUMP_TO_TIME), g_main_window, jump_to_time_dlg_proc, 0);
  if (result == IDOK && g_jump_to_time_seconds >= 0) seek_absolute(g_jump_to_time_seconds);
}
