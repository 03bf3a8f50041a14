#include "core/text_dialog.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "ids/resource_ids.h"
#include "platform/win32/win32.h"

const wchar_t* g_text_dialog_title = nullptr;
std::wstring g_text_dialog_text;

namespace {

// A multi-line edit breaks lines at "\r\n" only; texts from tags and servers may break
// them with a bare "\n" or "\r".
std::wstring with_edit_line_breaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      out += L"\r\n";
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

INT_PTR CALLBACK text_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      translate_dialog(dialog);
      SetWindowTextW(dialog, g_text_dialog_title ? g_text_dialog_title : L"");
      // The edit is read by the caption, as the unseen label before it says.
      SetDlgItemTextW(dialog, IDC_TEXT_VIEWER_LABEL, g_text_dialog_title ? g_text_dialog_title : L"");
      HWND edit = GetDlgItem(dialog, IDC_TEXT_VIEWER_EDIT);
      SetWindowTextW(edit, with_edit_line_breaks(g_text_dialog_text).c_str());
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE || wparam == VK_RETURN) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void show_text_dialog(const wchar_t* title, const std::wstring& text) {
  g_text_dialog_title = title;
  g_text_dialog_text = text;
  // Always over the main window, also when another dialog asks.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TEXT_VIEWER), g_main_window.load(),
                  text_dialog_proc, 0);
}
