// The keys of the favourites list, the results list and the query line, and what
// playing, copying and adding a station does.
#include "app/open_commands.h"
#include "app/asked_key.h"
#include "app/radio_dialog.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "radio/radio_favorites.h"
#include "radio/radio_search.h"
#include "radio/station_streams.h"
#include "radio/stream_chooser.h"
#include "resources/dialog_radio.h"

#include <cstring>

namespace {

// GetKeyState reports the Ctrl key as of the message being handled, with the high bit set (a
// negative SHORT) while it is down; the list procedures use it to tell Ctrl+Up from Up and Ctrl+C
// from C.
bool control_down() { return GetKeyState(VK_CONTROL) < 0; }

// LB_GETCURSEL gives LB_ERR (-1) when no line is selected, so callers test for a negative line.
int selected_line(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

// Relies on list line i matching element i of g_radio_favorites; no selection, or a line past the
// vector's end, gives null instead of an out-of-range pointer.
const RadioFavorite* selected_favorite(HWND list) {
  const int line = selected_line(list);
  if (line < 0 || static_cast<size_t>(line) >= g_radio_favorites.size()) return nullptr;
  return &g_radio_favorites[static_cast<size_t>(line)];
}

// Same lookup for the results list against g_radio_search_results; it takes the dialog and finds
// IDC_RADIO_RESULTS itself.
const RadioSearchResult* selected_result(HWND dialog) {
  const int line = selected_line(GetDlgItem(dialog, IDC_RADIO_RESULTS));
  if (line < 0 || static_cast<size_t>(line) >= g_radio_search_results.size()) return nullptr;
  return &g_radio_search_results[static_cast<size_t>(line)];
}

// The key of the message the dialog manager asks about, or 0 when it asks about none.
void copy_url(HWND owner, const std::wstring& url) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const size_t bytes = (url.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    // The block is freed here only when it could not be locked, before it was ever given to
    // SetClipboardData.
    if (void* text = GlobalLock(block)) {
      std::memcpy(text, url.c_str(), bytes);
      GlobalUnlock(block);
      SetClipboardData(CF_UNICODETEXT, block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
  speak_text(tr_utf8("URL copied"));
}

// A stream of the result, with the chooser when it offers several. Empty when it has
// none (`dismissed` false) or the user closed the chooser (`dismissed` true).
std::wstring result_stream(HWND dialog, const RadioSearchResult& result, bool* dismissed) {
  *dismissed = false;
  // The wait cursor shows while the stream is looked up and is set back to the arrow before the
  // chooser popup opens.
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Only links to resolve and iHeart stations go through the candidate list and the chooser; every
  // other kind gets a single URL from resolve_station_url and is never marked dismissed.
  if (result.source_kind == kRadioLinkToResolve || result.source_kind == kRadioIheartStation) {
    const std::vector<StreamCandidate> streams = list_station_streams(result);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // An empty URL with more than one candidate counts as the user closing the chooser; with zero
    // or one candidate an empty URL counts as no stream, which callers report.
    const std::wstring url = choose_stream_popup(dialog, streams);
    *dismissed = url.empty() && streams.size() > 1;
    return url;
  }
  const std::wstring url = resolve_station_url(result);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  return url;
}

void play_url(const std::wstring& url) {
  // The same road as Open URL: the entry being left is done with before the list changes.
  replace_playlist_and_play({url}, 0);
}

// Any empty URL, a dismissed chooser included, is reported here as no stream URL; copying still
// goes through the chooser, like playing does.
void copy_selected_result(HWND dialog, HWND list) {
  const RadioSearchResult* result = selected_result(dialog);
  if (!result) return;
  bool dismissed = false;
  const std::wstring url = result_stream(dialog, *result, &dismissed);
  if (url.empty()) {
    speak_text(tr_utf8("Could not get stream URL"));
    return;
  }
  copy_url(list, url);
}

// After the modal dialog only the copied id, name, URL and line are used, not the favourite
// pointer.
void edit_selected_favorite(HWND list) {
  const RadioFavorite* favorite = selected_favorite(list);
  if (!favorite) return;
  const int line = selected_line(list);
  const int id = favorite->id;
  g_edit_station_name = favorite->name;
  g_edit_station_url = favorite->url;
  const HWND dialog = GetParent(list);
  // Edit uses the Add dialog's template with its own procedure; name and URL travel through
  // g_edit_station_name and g_edit_station_url in both directions.
  if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ADD_STATION), dialog, edit_station_dlg_proc,
                      0) != IDOK)
    return;
  const std::wstring name = trim_blanks_and_tabs(g_edit_station_name);
  const std::wstring url = trim_blanks_and_tabs(g_edit_station_url);
  // A name or URL that is blank after trimming, or a failed database update, ends silently with
  // the list unchanged.
  if (name.empty() || url.empty() || !db_radio_favorite_update(id, name, url)) return;
  speak_text(tr_utf8("Station updated"));
  refresh_favorites_list(dialog);
  // The same line is selected again after the refill, so the edited station keeps the selection.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

void delete_selected_favorite(HWND list) {
  const RadioFavorite* favorite = selected_favorite(list);
  if (!favorite) return;
  const int line = selected_line(list);
  if (!db_radio_favorite_delete(favorite->id)) return;
  speak_text(tr_utf8("Station removed"));
  refresh_favorites_list(GetParent(list));
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  if (count > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line < count ? line : count - 1), 0);
}

void move_selected_favorite(HWND list, int step) {
  const int from = selected_line(list);
  const int to = from + step;
  if (from < 0 || !move_radio_favorite(from, to)) return;
  const HWND dialog = GetParent(list);
  refresh_favorites_list(dialog);
  // The selection follows the moved station to its new line before its position is announced.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  speak_wide(radio_favorite_moved_text(to));
}

}  // namespace

// A favourite's URL is played as stored, with none of the lookup or chooser that search results go
// through.
void play_selected_favorite(HWND dialog) {
  if (const RadioFavorite* favorite = selected_favorite(GetDlgItem(dialog, IDC_RADIO_FAVORITES)))
    play_url(favorite->url);
}

void play_selected_result(HWND dialog) {
  const RadioSearchResult* result = selected_result(dialog);
  if (!result) return;
  bool dismissed = false;
  // A closed chooser ends silently; only a failed lookup is spoken.
  const std::wstring url = result_stream(dialog, *result, &dismissed);
  if (!url.empty())
    play_url(url);
  else if (!dismissed)
    speak_text(tr_utf8("Could not get stream URL"));
}

void add_selected_result(HWND dialog) {
  const RadioSearchResult* result = selected_result(dialog);
  if (!result) {
    speak_text(tr_utf8("Select a station first"));
    return;
  }
  const std::wstring name = result->name;
  bool dismissed = false;
  // The stored URL is whatever result_stream returned, so a result with several streams is stored
  // with the one picked in the chooser.
  const std::wstring url = result_stream(dialog, *result, &dismissed);
  if (url.empty()) {
    if (!dismissed) speak_text(tr_utf8("Could not get stream URL"));
    return;
  }
  // A negative return from the insert means failure; any value from 0 up counts as stored, and the
  // list is then refilled.
  if (db_radio_favorite_insert(name, url) < 0) {
    speak_text(tr_utf8("Failed to add station"));
    return;
  }
  refresh_favorites_list(dialog);
  speak_text(tr_utf8("Added to favorites"));
}

LRESULT CALLBACK radio_favorites_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  // Claiming a key here makes the dialog manager hand its WM_KEYDOWN to the list instead of acting
  // on it itself, as it otherwise would on Enter and Escape.
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_DELETE || key == VK_F2 ||
        ((key == VK_UP || key == VK_DOWN) && control_down()))
      return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN) {
    const HWND dialog = GetParent(list);
    switch (wparam) {
      case VK_RETURN:
        play_selected_favorite(dialog);
        return 0;
      case VK_F2:
        edit_selected_favorite(list);
        return 0;
      case VK_DELETE:
        delete_selected_favorite(list);
        return 0;
      case VK_UP:
      case VK_DOWN:
        // Plain Up and Down go on to the list's own procedure so ordinary movement still works;
        // only with Ctrl do they reorder.
        if (!control_down()) break;
        move_selected_favorite(list, wparam == VK_UP ? -1 : +1);
        return 0;
      case VK_ESCAPE:
        // Because the list claimed Escape, it is sent on as IDCANCEL so the dialog closes just as
        // its Cancel command would close it.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
      case 'C':
        // 'C' is the virtual-key code of the C key; without Ctrl it passes to the list's own
        // procedure.
        if (!control_down()) break;
        if (const RadioFavorite* favorite = selected_favorite(list)) copy_url(list, favorite->url);
        return 0;
      default:
        break;
    }
  }
  // Every message not handled above, including keys that broke out of the switch, goes to the
  // saved original procedure.
  return CallWindowProcW(g_radio_favorites_list_own, list, message, wparam, lparam);
}

LRESULT CALLBACK radio_results_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    // Only Enter and Escape are claimed; Ctrl+C and Ctrl+D are handled when their WM_KEYDOWN
    // arrives.
    if (key == VK_RETURN || key == VK_ESCAPE) return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN) {
    const HWND dialog = GetParent(list);
    switch (wparam) {
      case VK_RETURN:
        play_selected_result(dialog);
        return 0;
      case VK_ESCAPE:
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
      case 'C':
        if (!control_down()) break;
        copy_selected_result(dialog, list);
        return 0;
      case 'D':
        // As the main window's Ctrl+D keeps the playing stream, here it keeps the chosen one.
        if (!control_down()) break;
        add_selected_result(dialog);
        return 0;
      default:
        break;
    }
  }
  return CallWindowProcW(g_radio_results_list_own, list, message, wparam, lparam);
}

LRESULT CALLBACK radio_search_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  // Enter in the query line is claimed and turned into the IDC_RADIO_SEARCH command, as if the
  // search button were pressed, so the dialog manager does not act on it itself.
  if (message == WM_GETDLGCODE && asked_key(lparam) == VK_RETURN) return DLGC_WANTALLKEYS;
  if (message == WM_KEYDOWN && wparam == VK_RETURN) {
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(IDC_RADIO_SEARCH, 0), 0);
    return 0;
  }
  return CallWindowProcW(g_radio_search_edit_own, edit, message, wparam, lparam);
}
