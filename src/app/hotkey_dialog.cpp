// Assign Global Hotkey (dialog 600): an action and a combination with at least one
// modifier.
#include "app/hotkeys.h"

#include "core/localisation.h"
#include "platform/win32/win32.h"
#include "resources/dialog_assign_hotkey.h"

namespace {

// The request that init_dialog stored in DWLP_USER; it is null for any message handled before
// WM_INITDIALOG has run.
HotkeyEditRequest* request_of(HWND dialog) {
  return reinterpret_cast<HotkeyEditRequest*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The request is stored first so that accept can reach it. The combo box gets every action in
// table order, so a selection index equals an action index, and the request's combination is shown
// only when vk is nonzero.
void init_dialog(HWND dialog, HotkeyEditRequest* request) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(request));
  translate_dialog(dialog);
  HWND actions = GetDlgItem(dialog, IDC_HOTKEY_ACTION);
  for (int32_t action = 0; action < kHotkeyActionCount; ++action)
    SendMessageW(actions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(hotkey_action_name(action).c_str()));
  SendMessageW(actions, CB_SETCURSEL, static_cast<WPARAM>(request->action), 0);
  if (request->vk != 0) {
    BYTE flags = 0;
    // RegisterHotKey's MOD_ flags and the hot key control's HOTKEYF_ flags use different bits
    // (MOD_ALT is 1, HOTKEYF_ALT is 4), so each flag is mapped one by one.
    if (request->modifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
    if (request->modifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (request->modifiers & MOD_ALT) flags |= HOTKEYF_ALT;
    // HKM_SETHOTKEY takes the virtual key in the low byte and the flags in the high byte; Ctrl+F5,
    // for example, is MAKEWORD(VK_F5, HOTKEYF_CONTROL).
    SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(request->vk), flags), 0);
  }
  SetWindowTextW(dialog, tr(request->editing ? "Edit Global Hotkey" : "Add Global Hotkey"));
}

// Reads the control back and maps the flags the other way. An empty key, or a combination without
// Shift, Ctrl or Alt, gets a warning and the dialog stays open; only a valid one is written into
// the request before the dialog ends with IDOK.
void accept(HWND dialog) {
  HotkeyEditRequest* request = request_of(dialog);
  const LRESULT selection = SendDlgItemMessageW(dialog, IDC_HOTKEY_ACTION, CB_GETCURSEL, 0, 0);
  const WORD value = static_cast<WORD>(SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_GETHOTKEY, 0, 0));
  const uint32_t vk = LOBYTE(value);
  const BYTE flags = HIBYTE(value);
  uint32_t modifiers = 0;
  if (flags & HOTKEYF_SHIFT) modifiers |= MOD_SHIFT;
  if (flags & HOTKEYF_CONTROL) modifiers |= MOD_CONTROL;
  if (flags & HOTKEYF_ALT) modifiers |= MOD_ALT;
  if (vk == 0) {
    MessageBoxW(dialog, tr("Please enter a hotkey."), tr("Error"), MB_ICONWARNING);
    return;
  }
  if (modifiers == 0) {
    MessageBoxW(dialog, tr("Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift)."), tr("Error"),
                MB_ICONWARNING);
    return;
  }
  if (request) {
    // CB_GETCURSEL gives -1 when nothing is selected; that, or any index outside the table, falls
    // back to the first action.
    request->action = selection >= 0 && selection < kHotkeyActionCount ? static_cast<int32_t>(selection) : 0;
    request->vk = vk;
    request->modifiers = modifiers;
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK hotkey_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // The request comes as the lParam that run_hotkey_dialog passed to DialogBoxParamW.
      init_dialog(dialog, reinterpret_cast<HotkeyEditRequest*>(lparam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        accept(dialog);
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

// The request is written only on OK; after Cancel or a refused entry it keeps what the caller put
// in.
bool run_hotkey_dialog(HWND owner, HotkeyEditRequest& request) {
  return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_ASSIGN_HOTKEY), owner, hotkey_dlg_proc,
                         reinterpret_cast<LPARAM>(&request)) == IDOK;
}
