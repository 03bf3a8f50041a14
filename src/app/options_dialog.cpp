// The Options dialog: its thirteen pages over one tab control, and the buttons that act
// at once whichever button closes it afterwards.
#include "app/options_dialog.h"

#include "app/hotkeys.h"
#include "app/options_pages.h"
#include "audio/convolution_reverb.h"
#include "audio/effect_params.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "resources/dialog_options.h"

#include <algorithm>

namespace {

// Length in wide characters of every buffer handed to the folder and file pickers below.
constexpr size_t kPathChars = 4096;  // no shorter than any path of this system

// One tab name per page, in the order of the tab indices, which are also the indices into
// g_options_page_controls. Each name is a translation key passed through tr when its tab is
// inserted.
const char* const kPageNames[kOptionsPageCount] = {"Playback",       "Recording", "Downloads",  "Speech",
                                                   "Movement",       "Global Hotkeys", "Effects", "Advanced",
                                                   "YouTube",        "SoundTouch", "Speedy",    "Signalsmith",
                                                   "MIDI"};

// Shows the controls of `page` and hides those of every other page. Each page's list in
// g_options_page_controls ends at a zero id, and an id with no control in this dialog is skipped.
// A page of -1, which TCM_GETCURSEL gives when no tab is selected, hides every listed control.
void show_page(HWND dialog, int page) {
  for (int p = 0; p < kOptionsPageCount; ++p)
    for (const int* id = g_options_page_controls[p]; *id; ++id)
      if (HWND control = GetDlgItem(dialog, *id)) ShowWindow(control, p == page ? SW_SHOW : SW_HIDE);
}

// Inserts the tabs, fills every control from the settings and translates the dialog. Only then
// does it show page 0, so the dialog opens on Playback with every other page's controls hidden.
void init_dialog(HWND dialog) {
  const HWND tabs = GetDlgItem(dialog, IDC_OPT_TABS);
  for (int page = 0; page < kOptionsPageCount; ++page) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The tab control only reads pszText on insertion, so the cast just fits the field's non-const
    // type.
    item.pszText = const_cast<LPWSTR>(tr(kPageNames[page]));
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
  }
  fill_options(dialog);
  translate_dialog(dialog);
  show_page(dialog, 0);
}

// Writes the chosen folder's path into the edit `edit`. Cancelling leaves the edit as it was, and
// the setting changes only when OK stores the edit.
void browse_folder(HWND dialog, int edit, const char* title) {
  std::wstring name(kPathChars, L'\0');
  BROWSEINFOW info{};
  info.hwndOwner = dialog;
  info.pszDisplayName = name.data();
  info.lpszTitle = tr(title);
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // The shell allocates the returned item list; it is freed below whether or not it converts to a
  // path.
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  std::wstring path(kPathChars, L'\0');
  if (SHGetPathFromIDListW(chosen, path.data())) SetDlgItemTextW(dialog, edit, path.c_str());
  CoTaskMemFree(chosen);
}

// The chosen file's path, empty when the user cancelled.
std::wstring choose_file(HWND dialog, const wchar_t* filter, const char* title) {
  // The buffer starts all zeros, so the dialog opens with no file name filled in, and nMaxFile
  // gives it the whole buffer.
  std::wstring file(kPathChars, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = tr(title);
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  // A cancel and an error both make GetOpenFileNameW return false, and both give an empty result.
  if (!GetOpenFileNameW(&ofn)) return {};
  // Building from c_str() cuts at the first null, so a 20-character path gives a string of size
  // 20, not 4096.
  return file.c_str();
}

void choose_soundfont(HWND dialog) {
  const std::wstring path = choose_file(
      dialog, L"SoundFont Files (*.sf2;*.sf3;*.sfz)\0*.sf2;*.sf3;*.sfz\0All Files (*.*)\0*.*\0", "Select SoundFont file");
  if (!path.empty()) SetDlgItemTextW(dialog, IDC_OPT_SOUNDFONT, path.c_str());
}

// Unlike the folder pickers, this acts before OK. The path goes into g_convolution_ir_path and
// into the reverb at once, so Cancel does not undo it. The edit shows only the file name.
void choose_impulse_response(HWND dialog) {
  const std::wstring path = choose_file(dialog,
                                        L"IR Files (*.wav;*.flac;*.ogg;*.mp3)\0*.wav;*.flac;*.ogg;*.mp3\0"
                                        L"WAV Files (*.wav)\0*.wav\0FLAC Files (*.flac)\0*.flac\0"
                                        L"All Files (*.*)\0*.*\0",
                                        "Select Impulse Response file");
  if (path.empty()) return;
  g_convolution_ir_path = path;
  SetDlgItemTextW(dialog, IDC_OPT_IR_FILE, file_name_of(path).c_str());
  // When there is no reverb instance, only the setting and the shown name change.
  if (ConvolutionReverb* reverb = ConvolutionReverb::instance()) reverb->load_ir(path.c_str());
}

void reset_database_order() {
  // Both run, whichever fails.
  const bool radio = db_radio_favorites_reset_order();
  const bool podcasts = db_podcast_subscriptions_reset_order();
  // One message covers both resets: success is reported only when both succeeded.
  speak_text(tr_utf8(radio && podcasts ? "Order reset to alphabetical" : "Could not reset the order"), true);
}

// LB_GETCURSEL gives -1 with no selection. The upper bound keeps the result a valid index into
// g_hotkey_bindings even if the list and the vector ever differ in length.
int selected_binding(HWND dialog) {
  const auto index = static_cast<int>(SendDlgItemMessageW(dialog, IDC_OPT_HOTKEY_LIST, LB_GETCURSEL, 0, 0));
  return index >= 0 && index < static_cast<int>(g_hotkey_bindings.size()) ? index : -1;
}

void hotkey_command(HWND dialog, int id) {
  // Read before the switch, so Edit and Remove act on the binding selected when the button was
  // clicked, and both do nothing when it is -1.
  const int index = selected_binding(dialog);
  switch (id) {
    case IDC_OPT_HOTKEYS_ENABLED:
      set_hotkeys_enabled(is_checked(dialog, IDC_OPT_HOTKEYS_ENABLED));
      return;
    case IDC_OPT_HOTKEY_ADD: {
      HotkeyEditRequest request;
      if (!run_hotkey_dialog(dialog, request)) return;
      // add_hotkey_binding returns where the new binding landed, and the rebuilt list selects it.
      refill_hotkey_list(dialog, static_cast<int>(add_hotkey_binding(request)));
      return;
    }
    case IDC_OPT_HOTKEY_EDIT: {
      if (index < 0) return;
      const HotkeyBinding& binding = g_hotkey_bindings[static_cast<size_t>(index)];
      // The editor starts from the selected binding's keys and action; cancelling it changes
      // nothing.
      HotkeyEditRequest request{binding.modifiers, binding.vk, binding.action, true};
      if (!run_hotkey_dialog(dialog, request)) return;
      edit_hotkey_binding(static_cast<size_t>(index), request);
      refill_hotkey_list(dialog, index);
      return;
    }
    case IDC_OPT_HOTKEY_REMOVE:
      if (index < 0) return;
      remove_hotkey_binding(static_cast<size_t>(index));
      // Reselecting the removed index selects the binding that moved into its place, or the new
      // last one. For example, removing index 2 of 3 leaves 2 bindings, and clamp(2, 0, 1) selects
      // index 1.
      refill_hotkey_list(dialog, index);
      return;
    default:
      return;
  }
}

BOOL on_command(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK:
      // Every control is read before EndDialog, while the controls still exist. Cancel ends the
      // dialog without reading any control.
      store_options(dialog);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_OPT_RECORDING_BROWSE:
      browse_folder(dialog, IDC_OPT_RECORDING_PATH, "Select recording output folder");
      return TRUE;
    case IDC_OPT_DOWNLOADS_BROWSE:
      browse_folder(dialog, IDC_OPT_DOWNLOADS_PATH, "Select downloads folder");
      return TRUE;
    case IDC_OPT_SOUNDFONT_BROWSE:
      choose_soundfont(dialog);
      return TRUE;
    case IDC_OPT_IR_CHOOSE:
      choose_impulse_response(dialog);
      return TRUE;
    case IDC_OPT_RESET_ORDER:
      reset_database_order();
      return TRUE;
    case IDC_OPT_RECORDING_FORMAT: {
      if (code != CBN_SELCHANGE) return FALSE;
      const int format = selected_combo_index(dialog, IDC_OPT_RECORDING_FORMAT);
      // A bitrate applies only to formats 1 and 2, which are MP3 and OGG Vorbis in
      // fill_recording's order. fill_recording sets the same enabled state when the dialog opens.
      EnableWindow(GetDlgItem(dialog, IDC_OPT_RECORDING_BITRATE), format == 1 || format == 2);
      return TRUE;
    }
    case IDC_OPT_HOTKEYS_ENABLED:
    case IDC_OPT_HOTKEY_ADD:
    case IDC_OPT_HOTKEY_EDIT:
    case IDC_OPT_HOTKEY_REMOVE:
      // Only clicks act, so other button notifications reaching these ids leave the bindings
      // alone.
      if (code != BN_CLICKED) return FALSE;
      hotkey_command(dialog, id);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// CB_ADDSTRING returns a negative error code on failure, and then no data is set. An item's data
// is the number that select_combo_value and selected_combo_value work with.
void add_combo_item(HWND dialog, int id, const std::wstring& text, LPARAM value) {
  const LRESULT index = SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (index >= 0) SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
}

// The last item carrying `otherwise` becomes the fallback. For example, a remember-position
// setting of 15, not among 0, 5, 10, 20, 30, 45 and 60, selects "Off" (0). If neither number is
// found, fallback stays -1 and CB_SETCURSEL clears the selection.
void select_combo_value(HWND dialog, int id, LPARAM value, LPARAM otherwise) {
  const auto count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
  int fallback = -1;
  for (int i = 0; i < count; ++i) {
    const LRESULT data = SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    if (data == value) {
      SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
    if (data == otherwise) fallback = i;
  }
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(fallback), 0);
}

int selected_combo_index(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

LPARAM selected_combo_value(HWND dialog, int id, LPARAM fallback) {
  const int index = selected_combo_index(dialog, id);
  if (index < 0) return fallback;
  // Returns the item's data, not its position.
  return SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

bool is_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The buffer has one extra character for the null that GetWindowTextW writes, and the resize drops
// it again. A missing control or an empty text gives an empty string.
std::wstring control_text(HWND dialog, int id) {
  const HWND control = GetDlgItem(dialog, id);
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

INT_PTR CALLBACK options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      // TRUE lets the system give focus to the dialog's default control.
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Only a selection change on the tab control switches pages; every other notification goes
      // to default handling.
      if (!header || header->idFrom != IDC_OPT_TABS || header->code != TCN_SELCHANGE) return FALSE;
      show_page(dialog, static_cast<int>(SendDlgItemMessageW(dialog, IDC_OPT_TABS, TCM_GETCURSEL, 0, 0)));
      return TRUE;
    }
    case WM_COMMAND:
      return on_command(dialog, LOWORD(wparam), HIWORD(wparam));
    default:
      return FALSE;
  }
}

void cmd_options() {
  // The dialog is modal: this returns only after EndDialog from OK or Cancel, with the main window
  // as owner.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), g_main_window.load(), options_dlg_proc, 0);
}
