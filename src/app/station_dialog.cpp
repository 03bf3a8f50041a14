// Add Radio Station and its Edit Station form, the Favorites page's Add button and the
// main window's command that keeps the playing stream.
#include "app/radio_dialog.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"
#include "radio/radio_favorites.h"
#include "resources/dialog_radio.h"

// Set by the caller before the Edit Station form opens and read back after IDOK. The form fills
// its fields from them and writes the typed texts back into them.
std::wstring g_edit_station_name;
std::wstring g_edit_station_url;

namespace {

// The whole text, however long: a stream address with its tokens may run far.
std::wstring whole_text(HWND dialog, int id) {
  const HWND control = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  // A buffer one longer than the length leaves room for the terminator. The string is then cut to
  // what was actually copied, so an empty field gives an empty string.
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Reads at most max_chars characters and cuts at the first terminator; that is 255 for the name in
// Add and 511 in Edit.
std::wstring text_of(HWND dialog, int id, int max_chars) {
  std::wstring text(static_cast<size_t>(max_chars) + 1, L'\0');
  GetDlgItemTextW(dialog, id, text.data(), max_chars + 1);
  text.resize(std::wstring(text.c_str()).size());
  return text;
}

// Warns, then puts the focus on the field that needs fixing.
void refuse(HWND dialog, const char* text, int focus_id) {
  MessageBoxW(dialog, tr(text), tr("Add Station"), MB_ICONWARNING);
  SetFocus(GetDlgItem(dialog, focus_id));
}

bool store_station(HWND dialog) {
  // The name is checked before the URL, so with both fields empty only the name is asked for.
  const std::wstring name = text_of(dialog, IDC_STATION_NAME, 255);
  const std::wstring url = whole_text(dialog, IDC_STATION_URL);
  if (name.empty()) {
    refuse(dialog, "Please enter a station name.", IDC_STATION_NAME);
    return false;
  }
  if (url.empty()) {
    refuse(dialog, "Please enter a stream URL.", IDC_STATION_URL);
    return false;
  }
  // A negative id from the insert means the station was not stored, and the dialog stays open.
  if (db_radio_favorite_insert(name, url) < 0) {
    MessageBoxW(dialog, tr("Failed to add station."), tr("Add Station"), MB_ICONERROR);
    return false;
  }
  return true;
}

// The current entry when it is a stream address, else empty.
std::wstring current_stream() {
  // Out of range covers both an empty play list and no current entry.
  if (g_current_index < 0 || static_cast<size_t>(g_current_index) >= g_playlist.size()) return {};
  const std::wstring& entry = g_playlist[static_cast<size_t>(g_current_index)];
  return is_url(entry.c_str()) ? entry : std::wstring();
}

INT_PTR run_add_station(HWND owner, const std::wstring& url) {
  // The URL goes as the init parameter, or 0 when it is empty; the string belongs to the caller
  // and lasts for the whole modal run.
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ADD_STATION), owner, add_station_dlg_proc,
                         url.empty() ? 0 : reinterpret_cast<LPARAM>(url.c_str()));
}

}  // namespace

INT_PTR CALLBACK add_station_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    translate_dialog(dialog);
    const auto* url = reinterpret_cast<const wchar_t*>(lparam);
    // Fills in the URL only when one was passed and it is not empty.
    if (url && *url) SetDlgItemTextW(dialog, IDC_STATION_URL, url);
    SetFocus(GetDlgItem(dialog, IDC_STATION_NAME));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      // Closes only when the station was stored; otherwise the form stays open with the focus on
      // the field to fix.
      if (store_station(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK edit_station_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    translate_dialog(dialog);
    SetWindowTextW(dialog, tr("Edit Station"));
    SetDlgItemTextW(dialog, IDC_STATION_NAME, g_edit_station_name.c_str());
    SetDlgItemTextW(dialog, IDC_STATION_URL, g_edit_station_url.c_str());
    const HWND name = GetDlgItem(dialog, IDC_STATION_NAME);
    // The whole name is selected so that typing replaces it.
    SendMessageW(name, EM_SETSEL, 0, -1);
    SetFocus(name);
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      // Checked by the list that asked: a text left empty changes nothing.
      g_edit_station_name = text_of(dialog, IDC_STATION_NAME, 511);
      g_edit_station_url = whole_text(dialog, IDC_STATION_URL);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void add_station_from_dialog(HWND dialog) {
  // Offers the playing stream's address, if there is one, already filled in; the favorites list is
  // reloaded only after a station was stored.
  if (run_add_station(dialog, current_stream()) != IDOK) return;
  refresh_favorites_list(dialog);
  speak_text(tr_utf8("Station added"));
}

void add_current_stream_to_favorites() {
  // Each check speaks its own reason, in this order: no current entry, not a stream address,
  // already a favorite.
  if (g_current_index < 0 || static_cast<size_t>(g_current_index) >= g_playlist.size()) {
    speak_text(tr_utf8("No stream playing"));
    return;
  }
  const std::wstring entry = g_playlist[static_cast<size_t>(g_current_index)];
  if (!is_url(entry.c_str())) {
    speak_text(tr_utf8("Not a stream"));
    return;
  }
  if (is_favorite_url(entry)) {
    speak_text(tr_utf8("Stream already in favorites"));
    return;
  }
  if (run_add_station(g_main_window, entry) == IDOK) speak_text(tr_utf8("Station added"));
}
