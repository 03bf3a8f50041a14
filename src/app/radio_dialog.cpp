// The Internet Radio dialog: its two pages over one tab control, their layout as the
// dialog is sized, and where each command goes.
#include "app/radio_dialog.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "platform/win32/win32.h"
#include "radio/radio_countries.h"
#include "radio/radio_favorites.h"
#include "radio/radio_search_command.h"
#include "resources/dialog_radio.h"

#include <initializer_list>

// The controls' own procedures, kept for the subclass procedures to chain to.
WNDPROC g_radio_favorites_list_own = nullptr;
WNDPROC g_radio_results_list_own = nullptr;
WNDPROC g_radio_search_edit_own = nullptr;

namespace {

constexpr int kFavoritesTab = 0;
constexpr int kSearchTab = 1;

WNDPROC subclass(HWND dialog, int id, WNDPROC proc) {
  return reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(GetDlgItem(dialog, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

void add_tab(HWND tabs, int index, const char* key) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(tr(key));
  SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Gives -1 when no tab is selected.
int current_tab(HWND dialog) { return static_cast<int>(SendDlgItemMessageW(dialog, IDC_RADIO_TABS, TCM_GETCURSEL, 0, 0)); }

void init_dialog(HWND dialog) {
  translate_dialog(dialog);
  const HWND tabs = GetDlgItem(dialog, IDC_RADIO_TABS);
  add_tab(tabs, kFavoritesTab, "Favorites");
  add_tab(tabs, kSearchTab, "Search");
  g_radio_favorites_list_own = subclass(dialog, IDC_RADIO_FAVORITES, radio_favorites_list_proc);
  g_radio_results_list_own = subclass(dialog, IDC_RADIO_RESULTS, radio_results_list_proc);
  g_radio_search_edit_own = subclass(dialog, IDC_RADIO_QUERY, radio_search_edit_proc);
  // Directory names, not words of the interface.
  for (const wchar_t* source : {L"RadioBrowser", L"TuneIn", L"iHeartRadio"})
    SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source));
  // Source index 0 is selected; run_search and show_radio_tab compare this index with
  // kSearchRadioBrowser.
  SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_SETCURSEL, 0, 0);
  SendDlgItemMessageW(dialog, IDC_RADIO_COUNTRY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(Any)"));
  SendDlgItemMessageW(dialog, IDC_RADIO_COUNTRY, CB_SETCURSEL, 0, 0);
  // When the countries are already loaded the box is filled now. Otherwise a fetch starts, and
  // WM_RADIO_COUNTRIES_READY refills the box later.
  if (g_radio_countries_loaded.load(std::memory_order_acquire))
    refill_country_combo(dialog);
  else
    start_country_list(dialog);
  refresh_favorites_list(dialog);
  show_radio_tab(dialog, kFavoritesTab);
  const HWND favorites = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
  SetFocus(favorites);
  // The first favorite is selected only when there is one.
  if (SendMessageW(favorites, LB_GETCOUNT, 0, 0) > 0) SendMessageW(favorites, LB_SETCURSEL, 0, 0);
}

void run_search(HWND dialog) {
  // Re-applies visibility first, so the country box matches the source chosen.
  show_radio_tab(dialog, current_tab(dialog));
  wchar_t query[256] = {};
  GetDlgItemTextW(dialog, IDC_RADIO_QUERY, query, 256);
  const int source = static_cast<int>(SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_GETCURSEL, 0, 0));
  wchar_t country[256] = {};
  // The country is read only for the RadioBrowser source; any other source gets an empty country.
  if (source == kSearchRadioBrowser) GetDlgItemTextW(dialog, IDC_RADIO_COUNTRY, country, 256);
  run_radio_search(query, source, country, GetDlgItem(dialog, IDC_RADIO_RESULTS));
}

// Pixels, not dialog units: the controls keep their distances to the edges they follow.
void lay_out(HWND dialog, int w, int h) {
  // With w=500 and h=400, the favorites list is 472 by 308 at (14,28) and ends at y=336. Its
  // buttons sit at y=346 and Close at y=378.
  const struct {
    int id, x, y, cx, cy;
  } places[] = {
      {IDC_RADIO_TABS, 7, 7, w - 14, h - 42},
      {IDC_RADIO_FAVORITES, 14, 28, w - 28, h - 92},
      {IDC_RADIO_ADD, w - 228, h - 54, 50, 14},
      {IDC_RADIO_IMPORT, w - 174, h - 54, 50, 14},
      {IDC_RADIO_EXPORT, w - 120, h - 54, 50, 14},
      {IDC_RADIO_QUERY, 142, 28, w - 210, 14},
      {IDC_RADIO_SEARCH, w - 64, 27, 50, 14},
      {IDC_RADIO_RESULTS, 14, 74, w - 28, h - 138},
      {IDC_RADIO_ADD_RESULT, w - 84, h - 54, 70, 14},
      {IDCANCEL, w - 64, h - 22, 50, 14},
  };
  // Ids with no control are skipped.
  for (const auto& p : places)
    if (HWND control = GetDlgItem(dialog, p.id)) SetWindowPos(control, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER);
}

BOOL on_command(HWND dialog, int id, int code) {
  switch (id) {
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_RADIO_FAVORITES:
      if (code != LBN_DBLCLK) return FALSE;
      play_selected_favorite(dialog);
      return TRUE;
    case IDC_RADIO_ADD:
      add_station_from_dialog(dialog);
      return TRUE;
    case IDC_RADIO_IMPORT:
      import_favorites(dialog);
      return TRUE;
    case IDC_RADIO_SEARCH:
      run_search(dialog);
      return TRUE;
    case IDC_RADIO_RESULTS:
      if (code != LBN_DBLCLK) return FALSE;
      play_selected_result(dialog);
      return TRUE;
    case IDC_RADIO_ADD_RESULT:
      add_selected_result(dialog);
      return TRUE;
    case IDC_RADIO_SOURCE:
      // Both a selection change and closing the drop-down re-check whether the country box shows.
      if (code != CBN_SELCHANGE && code != CBN_CLOSEUP) return FALSE;
      show_radio_tab(dialog, current_tab(dialog));
      return TRUE;
    case IDC_RADIO_EXPORT:
      export_favorites(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void show_radio_tab(HWND dialog, int tab) {
  const auto show = [dialog](std::initializer_list<int> ids, bool visible) {
    for (int id : ids)
      if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  };
  // A page's key hint shows with it: the two share one place, and a screen reader reads
  // the shown hint with the dialog's name.
  show({IDC_RADIO_FAVORITES, IDC_RADIO_ADD, IDC_RADIO_IMPORT, IDC_RADIO_EXPORT, IDC_RADIO_FAVORITES_HINT},
       tab == kFavoritesTab);
  // The search page's controls follow the tab alone; the country pair is decided separately below.
  show({IDC_RADIO_SOURCE, IDC_RADIO_QUERY, IDC_RADIO_SEARCH, IDC_RADIO_STATIONS_LABEL, IDC_RADIO_RESULTS,
        IDC_RADIO_ADD_RESULT, IDC_RADIO_SEARCH_HINT},
       tab == kSearchTab);
  // The country controls show only on the Search page with the RadioBrowser source selected, so
  // they are hidden on Favorites.
  const bool countries = tab == kSearchTab &&
                         SendDlgItemMessageW(dialog, IDC_RADIO_SOURCE, CB_GETCURSEL, 0, 0) == kSearchRadioBrowser;
  show({IDC_RADIO_COUNTRY, IDC_RADIO_COUNTRY_LABEL}, countries);
}

void refresh_favorites_list(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_RADIO_FAVORITES);
  // Emptied before the reload so line n stays g_radio_favorites[n].
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  reload_radio_favorites();
  for (const RadioFavorite& favorite : g_radio_favorites)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(favorite.name.c_str()));
}

INT_PTR CALLBACK radio_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      // Returning FALSE keeps the focus init_dialog set on the favorites list.
      return FALSE;
    case WM_SIZE:
      lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = 300;
      limits->ptMinTrackSize.y = 200;
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (!header || header->idFrom != IDC_RADIO_TABS || header->code != TCN_SELCHANGE) return FALSE;
      show_radio_tab(dialog, current_tab(dialog));
      return TRUE;
    }
    case WM_COMMAND:
      return on_command(dialog, LOWORD(wparam), HIWORD(wparam));
    // Sent when the country list is ready; the box is then refilled.
    case WM_RADIO_COUNTRIES_READY:
      refill_country_combo(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

void show_radio_dialog() {
  // Modal: returns once on_command ends the dialog.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RADIO), g_main_window, radio_dlg_proc, 0);
}
