// What the Podcasts dialog's commands do: loading a subscription's episodes, playing
// and previewing, searching iTunes, subscribing, and adding a feed by its URL.
#include "app/open_commands.h"
#include "app/podcasts_dialog.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "core/text_dialog.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "podcasts/feed_reader.h"
#include "podcasts/itunes_search.h"
#include "podcasts/podcast_http.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int selected_line(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0)); }

const PodcastSubscription* selected_subscription(HWND dialog) {
  const int line = selected_line(dialog, IDC_PODCAST_SUBSCRIPTIONS);
  if (line < 0 || static_cast<size_t>(line) >= g_podcast_subscriptions.size()) return nullptr;
  return &g_podcast_subscriptions[static_cast<size_t>(line)];
}

const ItunesPodcastResult* selected_result(HWND dialog) {
  const int line = selected_line(dialog, IDC_PODCAST_RESULTS);
  if (line < 0 || static_cast<size_t>(line) >= g_itunes_results.size()) return nullptr;
  return &g_itunes_results[static_cast<size_t>(line)];
}

// A format with one number, translated first, filled into `size` bytes as the
// announcement buffers are.
std::string with_count(const char* key, int count, size_t size = 64) {
  std::string text(size, '\0');
  const int n = std::snprintf(text.data(), size, tr_utf8(key).c_str(), count);
  text.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1));
  return text;
}

// Said at once, before the dialog waits for the network: the queue would otherwise
// hold it until the wait is over.
void say_before_waiting(const char* key) {
  speak_text(tr_utf8(key));
  speech_queue_flush();
}

// An episode's address, its title kept for the window title (the address ends in a
// file name with a query, no name for a listener).
std::wstring named_url(const PodcastEpisode& episode) {
  name_entry(episode.audio_url, episode.title);
  return episode.audio_url;
}

void play_urls(std::vector<std::wstring> urls) {
  // The same road as the open commands: the entry being left is done with first.
  replace_playlist_and_play(std::move(urls), 0);
}

// The diagnostics report, after the spoken failure.
void explain_failure(const char* spoken, const char* title, const std::wstring& url,
                     const FeedDiagnostics& diagnostics) {
  speak_text(tr_utf8(spoken));
  show_text_dialog(tr(title), format_feed_diagnostics(url, diagnostics));
}

}  // namespace

void load_episodes(HWND dialog, const std::wstring& feed_url) {
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
  stop_listing_episodes(dialog);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  g_podcast_episodes.clear();
  SetDlgItemTextW(dialog, IDC_PODCAST_DESCRIPTION, L"");
  say_before_waiting("Loading episodes");
  std::wstring ignored_title;
  FeedDiagnostics diagnostics;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const bool ok = fetch_feed(feed_url, ignored_title, g_podcast_episodes, L"", L"", &diagnostics);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!ok) {
    explain_failure("Failed to load episodes", "Podcast Load Failed", feed_url, diagnostics);
    return;
  }
  // The first part now, the rest from the timer: the keys are answered meanwhile.
  start_listing_episodes(dialog);
  if (!g_podcast_episodes.empty()) {
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    SendMessageW(list, LB_SETCARETINDEX, 0, 0);
    g_last_episode_caret = -1;
    PostMessageW(dialog, WM_EPISODE_CARET, 0, 0);
  }
  speak_text(with_count("%d episodes", static_cast<int>(g_podcast_episodes.size())));
}

void load_selected_subscription(HWND dialog) {
  const PodcastSubscription* subscription = selected_subscription(dialog);
  if (!subscription) return;
  g_current_subscription_id = subscription->id;
  const std::wstring url = subscription->feed_url;
  load_episodes(dialog, url);
  SetFocus(GetDlgItem(dialog, IDC_PODCAST_EPISODES));
}

void refresh_selected_subscription(HWND dialog) {
  const PodcastSubscription* subscription = selected_subscription(dialog);
  if (!subscription) return;
  const int id = subscription->id;
  const std::wstring url = subscription->feed_url;
  g_current_subscription_id = id;
  load_episodes(dialog, url);
  db_podcast_subscription_touch(id);
}

void play_selected_episodes(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
  const int count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  if (count <= 0) return;
  std::vector<int> lines(static_cast<size_t>(count));
  const int got = static_cast<int>(SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                                reinterpret_cast<LPARAM>(lines.data())));
  std::vector<std::wstring> urls;
  for (int i = 0; i < got; ++i)
    if (lines[static_cast<size_t>(i)] >= 0 && static_cast<size_t>(lines[static_cast<size_t>(i)]) < g_podcast_episodes.size())
      urls.push_back(named_url(g_podcast_episodes[static_cast<size_t>(lines[static_cast<size_t>(i)])]));
  if (urls.empty()) return;
  const int added = static_cast<int>(urls.size());
  play_urls(std::move(urls));
  if (added == 1) speak_text(tr_utf8("Playing"));
  else speak_text(with_count("Playing %d episodes", added, 128));
}

void play_caret_episode(HWND dialog) {
  const int caret = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_EPISODES, LB_GETCARETINDEX, 0, 0));
  if (caret < 0 || static_cast<size_t>(caret) >= g_podcast_episodes.size()) return;
  play_urls({named_url(g_podcast_episodes[static_cast<size_t>(caret)])});
  speak_text(tr_utf8("Playing"));
}

void search_podcasts(HWND dialog) {
  wchar_t query[256] = {};
  GetDlgItemTextW(dialog, IDC_PODCAST_QUERY, query, 256);
  if (!query[0]) return;
  say_before_waiting("Searching");
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_RESULTS);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  bool reached = true;
  const bool ok = itunes_search(query, g_itunes_results, &reached);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!ok) {
    // A directory that is down is not one without podcasts.
    speak_text(tr_utf8(reached ? "No results" : "Could not reach the podcast directory"));
    return;
  }
  for (const ItunesPodcastResult& result : g_itunes_results) {
    const std::wstring line = itunes_result_line(result);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  speak_text(with_count("%d results", static_cast<int>(g_itunes_results.size())));
}

void preview_selected_result(HWND dialog) {
  const ItunesPodcastResult* result = selected_result(dialog);
  if (!result) return;
  say_before_waiting("Loading preview");
  std::wstring title;
  std::vector<PodcastEpisode> episodes;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const bool ok = fetch_feed(result->feed_url, title, episodes, L"", L"", nullptr);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!ok) {
    speak_text(tr_utf8("No episodes found"));
    return;
  }
  play_urls({named_url(episodes.front())});
  speak_text(tr_utf8("Playing"));
}

void subscribe_selected_result(HWND dialog) {
  const ItunesPodcastResult* result = selected_result(dialog);
  if (!result) {
    speak_text(tr_utf8("Select a podcast first"));
    return;
  }
  if (db_podcast_subscription_insert(result->collection_name, result->feed_url, L"") > 0) {
    refresh_subscriptions_list(dialog);
    speak_text(tr_utf8("Subscribed"));
  } else {
    speak_text(tr_utf8("Already subscribed or failed"));
  }
}

void add_podcast_by_url(HWND dialog) {
  AddPodcastRequest request;
  if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ADD_PODCAST), dialog, add_podcast_dlg_proc,
                      reinterpret_cast<LPARAM>(&request)) != IDOK ||
      request.feed_url.empty())
    return;
  say_before_waiting("Fetching feed");
  std::wstring title;
  std::vector<PodcastEpisode> episodes;
  FeedDiagnostics diagnostics;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const bool ok = fetch_feed(request.feed_url, title, episodes, request.user_name, request.password, &diagnostics);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!ok) {
    explain_failure("Failed to fetch feed", "Podcast Fetch Failed", request.feed_url, diagnostics);
    return;
  }
  if (title.empty()) title = tr("Unknown Podcast");
  if (db_podcast_subscription_insert(title, request.feed_url, L"") > 0) {
    refresh_subscriptions_list(dialog);
    speak_text(tr_utf8("Podcast added"));
  } else {
    speak_text(tr_utf8("Already subscribed or failed"));
  }
}

namespace {

AddPodcastRequest* g_add_podcast_request = nullptr;

std::wstring item_text(HWND dialog, int id, int max_chars) {
  std::wstring text(static_cast<size_t>(max_chars) + 1, L'\0');
  const int n = GetDlgItemTextW(dialog, id, text.data(), max_chars + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::wstring trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

INT_PTR CALLBACK add_podcast_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      translate_dialog(dialog);
      g_add_podcast_request = reinterpret_cast<AddPodcastRequest*>(lparam);
      if (g_add_podcast_request) {
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_URL, g_add_podcast_request->feed_url.c_str());
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_USER, g_add_podcast_request->user_name.c_str());
        SetDlgItemTextW(dialog, IDC_ADD_PODCAST_PASSWORD, g_add_podcast_request->password.c_str());
      }
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK: {
          const std::wstring url = trimmed(item_text(dialog, IDC_ADD_PODCAST_URL, 511));
          if (url.empty()) {
            MessageBoxW(dialog, tr("Please enter a feed URL."), tr("Add Podcast"), MB_ICONWARNING);
            return TRUE;
          }
          if (g_add_podcast_request) {
            g_add_podcast_request->feed_url = url;
            g_add_podcast_request->user_name = item_text(dialog, IDC_ADD_PODCAST_USER, 127);
            g_add_podcast_request->password = item_text(dialog, IDC_ADD_PODCAST_PASSWORD, 127);
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      g_add_podcast_request = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
