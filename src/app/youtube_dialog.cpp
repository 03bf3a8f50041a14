// The YouTube dialog: its window, keys and list. It stays open beside the main window;
// the main loop hands it its messages first.
#include "app/youtube_dialog.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "resources/dialog_youtube.h"
#include "youtube/youtube_links.h"
#include "youtube/youtube_play.h"
#include "youtube/youtube_search.h"
#include "youtube/ytdlp_runner.h"

#include <cstdio>

namespace {

HWND g_youtube_dialog = nullptr;

const wchar_t kMainDomain[] = L"youtube.com";
const wchar_t kShortLinkDomain[] = L"youtu.be";

void say(const char* key) { speak_text(tr_utf8(key), true); }

// A count put into its translated text, as at most 63 bytes.
void say_count(const char* key, size_t count) {
  char text[64];
  std::snprintf(text, sizeof text, tr_utf8(key).c_str(), static_cast<int>(count));
  speak_text(text, true);
}

// The list's first Down selects nothing when no line is selected yet: a fresh list
// starts on a line, so Enter plays from the first key on.
void select_line(HWND dialog, size_t line) {
  if (line >= g_youtube_results.size()) return;
  SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

void lay_out(HWND dialog, int w, int h) {
  // Pixels, although the template gives the same numbers in dialog units.
  const struct {
    int id, x, y, cx, cy;
  } places[] = {
      {IDC_YOUTUBE_QUERY, 7, 22, w - 14, 14},
      {IDC_YOUTUBE_RESULTS, 7, 54, w - 14, h - 90},
      {IDC_YOUTUBE_LOAD_MORE, 7, h - 30, 60, 14},
      {IDCANCEL, w - 57, h - 30, 50, 14},
  };
  for (const auto& p : places)
    if (HWND control = GetDlgItem(dialog, p.id)) SetWindowPos(control, nullptr, p.x, p.y, p.cx, p.cy, SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
}

void init_dialog(HWND dialog) {
  translate_dialog(dialog);
  g_youtube_dialog = dialog;
  g_youtube_results.clear();
  g_youtube_next_page_token.clear();
  refresh_youtube_list(dialog);
  SetFocus(GetDlgItem(dialog, IDC_YOUTUBE_QUERY));
}

void close_dialog(HWND dialog) {
  DestroyWindow(dialog);
  g_youtube_dialog = nullptr;
}

BOOL on_command(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK: {
      const HWND focus = GetFocus();
      if (focus == GetDlgItem(dialog, IDC_YOUTUBE_QUERY))
        youtube_search_command(dialog);
      else if (focus == GetDlgItem(dialog, IDC_YOUTUBE_RESULTS))
        youtube_play_selected(dialog);
      return TRUE;
    }
    case IDCANCEL:
      close_dialog(dialog);
      return TRUE;
    case IDC_YOUTUBE_RESULTS:
      if (code != LBN_DBLCLK) return FALSE;
      youtube_play_selected(dialog);
      return TRUE;
    case IDC_YOUTUBE_LOAD_MORE:
      youtube_load_more(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HWND youtube_dialog_window() { return g_youtube_dialog; }

void show_youtube_dialog(HWND owner) {
  if (g_youtube_dialog) {
    SetForegroundWindow(g_youtube_dialog);
    return;
  }
  if (!ytdlp_available()) {
    MessageBoxW(owner, tr("yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab."),
                tr("YouTube"), MB_ICONWARNING);
    return;
  }
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_YOUTUBE), owner, youtube_dlg_proc, 0);
  if (!dialog) return;
  g_youtube_dialog = dialog;
  ShowWindow(dialog, SW_SHOW);
}

INT_PTR CALLBACK youtube_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_dialog(dialog);
      return FALSE;  // the focus was set
    case WM_SIZE:
      lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize.x = 400;
      limits->ptMinTrackSize.y = 300;
      return TRUE;
    }
    case WM_COMMAND:
      return on_command(dialog, LOWORD(wparam), HIWORD(wparam));
    case WM_DESTROY:
      if (g_youtube_dialog == dialog) g_youtube_dialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void youtube_search_command(HWND dialog) {
  wchar_t buffer[512] = {};
  GetDlgItemTextW(dialog, IDC_YOUTUBE_QUERY, buffer, 512);
  const std::wstring text = buffer;
  if (text.empty()) return;
  const bool is_link =
      text.find(kMainDomain) != std::wstring::npos || text.find(kShortLinkDomain) != std::wstring::npos;
  std::wstring id;
  bool is_playlist = false;
  bool is_channel = false;
  const bool has_id = is_link && parse_youtube_url(text, id, is_playlist, is_channel);
  // A video link plays at once and leaves the list and its results as they were, so
  // every line still plays what it shows.
  if (has_id && !is_playlist) {
    YouTubeResult result;
    result.id = id;
    play_youtube_result(result);
    return;
  }
  g_youtube_query = text;
  g_youtube_results.clear();
  g_youtube_next_page_token.clear();
  if (has_id) {
    ytdlp_load_playlist(id, g_youtube_results, g_youtube_next_page_token);
    refresh_youtube_list(dialog);
    select_line(dialog, 0);
    say(g_youtube_results.empty() ? "No results or search failed" : "Playlist loaded");
    return;
  }
  say("Searching");
  // The search holds the UI thread: the word goes out before it, not after.
  speech_queue_flush();
  if (youtube_search(text, g_youtube_results, g_youtube_next_page_token, L"")) {
    refresh_youtube_list(dialog);
    select_line(dialog, 0);
    say_count("%d results", g_youtube_results.size());
  } else {
    refresh_youtube_list(dialog);
    say("No results or search failed");
  }
}

void youtube_play_selected(HWND dialog) {
  const LRESULT selected = SendDlgItemMessageW(dialog, IDC_YOUTUBE_RESULTS, LB_GETCURSEL, 0, 0);
  if (selected < 0 || static_cast<size_t>(selected) >= g_youtube_results.size()) return;
  // A copy: playing may not touch the list, but the result must outlive any change.
  const YouTubeResult result = g_youtube_results[static_cast<size_t>(selected)];
  play_youtube_result(result);
}

void refresh_youtube_list(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_YOUTUBE_RESULTS);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const YouTubeResult& result : g_youtube_results) {
    std::wstring line = result.title;
    if (!result.channel.empty()) line += L" - " + result.channel;
    if (!result.duration.empty()) line += L" [" + result.duration + L"]";
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  const HWND more = GetDlgItem(dialog, IDC_YOUTUBE_LOAD_MORE);
  const bool has_more = !g_youtube_next_page_token.empty();
  // A disabled button cannot hold the focus: it goes to the list the user came for.
  if (!has_more && GetFocus() == more) SetFocus(list);
  EnableWindow(more, has_more ? TRUE : FALSE);
}

void youtube_load_more(HWND dialog) {
  if (g_youtube_next_page_token.empty()) return;
  say("Loading more");
  speech_queue_flush();
  std::vector<YouTubeResult> fresh;
  std::wstring token;
  youtube_search(g_youtube_query, fresh, token, g_youtube_next_page_token);
  g_youtube_next_page_token = token;
  const size_t first_fresh = g_youtube_results.size();
  g_youtube_results.insert(g_youtube_results.end(), fresh.begin(), fresh.end());
  refresh_youtube_list(dialog);
  // On the first new line, or the last old one when none came.
  select_line(dialog, fresh.empty() && first_fresh > 0 ? first_fresh - 1 : first_fresh);
  say_count("%d more loaded", fresh.size());
}
