// The Podcasts dialog: its two pages over one tab control, their layout as the dialog
// is sized, and where each command goes.
#include "app/podcasts_dialog.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "podcasts/feed_markup.h"
#include "podcasts/opml_commands.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include <initializer_list>

// Reset to -1 each time the dialog opens; feed_folder_name reads it to choose the per-feed
// download folder.
int32_t g_current_subscription_id = -1;
// The last caret posted by notify_episode_caret; reset to -1 on open so the first caret is always
// reported.
int32_t g_last_episode_caret = -1;
// The controls' own procedures, returned by subclass; the subclass procedures pass unhandled
// messages on to them.
WNDPROC g_subscriptions_list_own = nullptr;
WNDPROC g_episodes_list_own = nullptr;
WNDPROC g_episode_description_own = nullptr;

namespace {

constexpr int kSubscriptionsTab = 0;
constexpr int kSearchTab = 1;

// Set in init_dialog and cleared at WM_DESTROY, so reload_after_import does nothing once the
// dialog is gone.
HWND g_podcasts_dialog = nullptr;  // while it runs, for the import's reload

// SetWindowLongPtrW returns the previous procedure, which the caller keeps for chaining.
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

// Gives -1 when no tab is selected; show_podcast_tab then hides the controls of both pages.
int current_tab(HWND dialog) {
  return static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_TABS, TCM_GETCURSEL, 0, 0));
}

void init_dialog(HWND dialog) {
  g_podcasts_dialog = dialog;
  translate_dialog(dialog);
  const HWND tabs = GetDlgItem(dialog, IDC_PODCAST_TABS);
  add_tab(tabs, kSubscriptionsTab, "Subscriptions");
  add_tab(tabs, kSearchTab, "Search");
  // The controls are subclassed before the list is filled and focused, so the replacement
  // procedures handle their first keys.
  g_episode_description_own = subclass(dialog, IDC_PODCAST_DESCRIPTION, episode_description_edit_proc);
  g_subscriptions_list_own = subclass(dialog, IDC_PODCAST_SUBSCRIPTIONS, subscriptions_list_proc);
  g_episodes_list_own = subclass(dialog, IDC_PODCAST_EPISODES, episodes_list_proc);
  refresh_subscriptions_list(dialog);
  g_podcast_episodes.clear();
  g_itunes_results.clear();
  g_current_subscription_id = -1;
  g_last_episode_caret = -1;
  show_podcast_tab(dialog, kSubscriptionsTab);
  SetFocus(GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS));
}

// Pixels. The Export OPML button follows the other buttons of its row, in the slot
// left of Download All's neighbours, so that it never ends up under the lists.
void lay_out(HWND dialog, int w, int h) {
  // The subscriptions list takes a third of the width, and the episodes list takes 55% of the list
  // height. With w=628 and h=490, l=200, so the episodes list starts at x=222 and is 392 wide.
  // e=220, so the description box starts at y=264 and is 176 high. It ends at 440, where the
  // subscriptions list also ends.
  const int l = (w - 28) / 3;
  const int e = (h - 90) * 55 / 100;
  const struct {
    int id, x, y, cx, cy;
  } places[] = {
      {IDC_PODCAST_TABS, 7, 7, w - 14, h - 42},
      {IDC_PODCAST_SUBSCRIPTIONS, 14, 40, l, h - 90},
      {IDC_PODCAST_EPISODES, l + 22, 40, w - l - 36, e},
      {IDC_PODCAST_DESCRIPTION, l + 22, e + 44, w - l - 36, h - e - 94},
      {IDC_PODCAST_EXPORT, w - 248, h - 46, 60, 14},
      {IDC_PODCAST_DOWNLOAD, w - 184, h - 46, 50, 14},
      {IDC_PODCAST_DOWNLOAD_ALL, w - 130, h - 46, 58, 14},
      {IDC_PODCAST_REFRESH, w - 64, h - 46, 50, 14},
      {IDC_PODCAST_QUERY, 72, 28, w - 140, 14},
      {IDC_PODCAST_SEARCH, w - 64, 27, 50, 14},
      {IDC_PODCAST_RESULTS, 14, 48, w - 28, h - 120},
      {IDC_PODCAST_SUBSCRIBE, w - 190, h - 66, 55, 14},
      {IDC_PODCAST_IMPORT, w - 130, h - 66, 60, 14},
      {IDC_PODCAST_ADD_URL, w - 65, h - 66, 55, 14},
      {IDCANCEL, w - 64, h - 28, 50, 14},
  };
  // Ids with no control in the template are skipped.
  for (const auto& p : places)
    if (HWND control = GetDlgItem(dialog, p.id)) SetWindowPos(control, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER);
  // Controls have moved, so the whole dialog is repainted.
  InvalidateRect(dialog, nullptr, TRUE);
}

// The index comes from WM_EPISODE_CARET; anything outside g_podcast_episodes empties the box.
void show_caret_description(HWND dialog, int index) {
  const HWND box = GetDlgItem(dialog, IDC_PODCAST_DESCRIPTION);
  if (index >= 0 && static_cast<size_t>(index) < g_podcast_episodes.size()) {
    const std::wstring text = html_to_plain_text(g_podcast_episodes[static_cast<size_t>(index)].description);
    SetWindowTextW(box, text.c_str());
    // Scrolls the box back to its first line after the new text.
    SendMessageW(box, WM_VSCROLL, SB_TOP, 0);
  } else {
    SetWindowTextW(box, L"");
  }
}

// Given to the OPML import as its callback to reload the subscriptions.
void reload_after_import() {
  if (g_podcasts_dialog) refresh_subscriptions_list(g_podcasts_dialog);
}

// Enter: what it does depends on where the focus is.
void on_enter(HWND dialog) {
  // Enter arrives as IDOK whichever control has focus, so the focused control decides the action.
  const HWND focus = GetFocus();
  if (focus == GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS)) load_selected_subscription(dialog);
  else if (focus == GetDlgItem(dialog, IDC_PODCAST_EPISODES)) play_selected_episodes(dialog);
  else if (focus == GetDlgItem(dialog, IDC_PODCAST_QUERY)) SendMessageW(dialog, WM_COMMAND, IDC_PODCAST_SEARCH, 0);
  else if (focus == GetDlgItem(dialog, IDC_PODCAST_RESULTS)) preview_selected_result(dialog);
}

BOOL on_command(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK:
      on_enter(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    // Other list notifications return FALSE so the default handling stays.
    case IDC_PODCAST_SUBSCRIPTIONS:
      if (code != LBN_DBLCLK) return FALSE;
      load_selected_subscription(dialog);
      return TRUE;
    case IDC_PODCAST_EPISODES:
      if (code != LBN_DBLCLK) return FALSE;
      // A double-click plays the caret's episode, while Enter plays the selected ones.
      play_caret_episode(dialog);
      return TRUE;
    case IDC_PODCAST_REFRESH:
      refresh_selected_subscription(dialog);
      return TRUE;
    case IDC_PODCAST_SEARCH:
      search_podcasts(dialog);
      return TRUE;
    case IDC_PODCAST_RESULTS:
      if (code != LBN_DBLCLK) return FALSE;
      // A double-click on a result does what the Subscribe button does.
      SendMessageW(dialog, WM_COMMAND, IDC_PODCAST_SUBSCRIBE, 0);
      return TRUE;
    case IDC_PODCAST_SUBSCRIBE:
      subscribe_selected_result(dialog);
      return TRUE;
    case IDC_PODCAST_ADD_URL:
      add_podcast_by_url(dialog);
      return TRUE;
    case IDC_PODCAST_DOWNLOAD:
      download_selected_episodes(dialog);
      return TRUE;
    case IDC_PODCAST_DOWNLOAD_ALL:
      download_all_episodes(dialog);
      return TRUE;
    case IDC_PODCAST_IMPORT:
      opml_import_command(dialog, reload_after_import);
      return TRUE;
    case IDC_PODCAST_EXPORT:
      opml_export_command(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// A page other than 0 or 1 hides every control of both pages.
void show_podcast_tab(HWND dialog, int page) {
  const auto show = [dialog](std::initializer_list<int> ids, bool visible) {
    for (int id : ids)
      if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  };
  show({IDC_PODCAST_SUBSCRIPTIONS, IDC_PODCAST_EPISODES, IDC_PODCAST_DESCRIPTION, IDC_PODCAST_DOWNLOAD,
        IDC_PODCAST_DOWNLOAD_ALL, IDC_PODCAST_EXPORT, IDC_PODCAST_REFRESH, IDC_PODCAST_SUBSCRIPTIONS_LABEL,
        IDC_PODCAST_EPISODES_LABEL, IDC_PODCAST_SUBSCRIPTIONS_HINT},
       page == kSubscriptionsTab);
  show({IDC_PODCAST_QUERY, IDC_PODCAST_SEARCH, IDC_PODCAST_RESULTS, IDC_PODCAST_IMPORT, IDC_PODCAST_SUBSCRIBE,
        IDC_PODCAST_ADD_URL, IDC_PODCAST_QUERY_LABEL, IDC_PODCAST_SEARCH_HINT},
       page == kSearchTab);
}

// The list is emptied and refilled in the database's order, so line n stays
// g_podcast_subscriptions[n].
void refresh_subscriptions_list(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  g_podcast_subscriptions = db_podcast_subscriptions_load();
  for (const PodcastSubscription& subscription : g_podcast_subscriptions)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(subscription.name.c_str()));
}

INT_PTR CALLBACK podcasts_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Returning FALSE keeps the focus init_dialog set on the subscriptions list.
    case WM_INITDIALOG:
      init_dialog(dialog);
      return FALSE;
    case WM_SIZE:
      // For WM_SIZE, LOWORD and HIWORD of lparam are the new client width and height.
      lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // The smallest size lay_out is allowed to work with.
      limits->ptMinTrackSize.x = 400;
      limits->ptMinTrackSize.y = 250;
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Only a tab change on the dialog's tab control switches pages.
      if (!header || header->idFrom != IDC_PODCAST_TABS || header->code != TCN_SELCHANGE) return FALSE;
      show_podcast_tab(dialog, current_tab(dialog));
      return FALSE;
    }
    // Posted by notify_episode_caret with the caret index in wparam.
    case WM_EPISODE_CARET:
      show_caret_description(dialog, static_cast<int>(wparam));
      return TRUE;
    case WM_TIMER:
      // Only the episode-listing timer is handled here; other timer ids return FALSE.
      if (wparam != IDT_EPISODE_LISTING) return FALSE;
      on_episode_listing_timer(dialog);
      return TRUE;
    case WM_COMMAND:
      return on_command(dialog, LOWORD(wparam), HIWORD(wparam));
    case WM_DESTROY:
      g_podcasts_dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void show_podcasts_dialog() {
  // Modal: returns once on_command ends the dialog.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PODCASTS), g_main_window, podcasts_dlg_proc, 0);
}
