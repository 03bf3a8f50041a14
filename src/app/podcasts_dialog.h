// The Podcasts dialog: subscriptions and their episodes, iTunes search, OPML, feeds
// added by URL (the Add Podcast dialog), playing and downloading episodes.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdint>
#include <string>

// IDM_PODCASTS: runs the dialog, owned by the main window.
void show_podcasts_dialog();
INT_PTR CALLBACK podcasts_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Shows the controls of page 0 (Subscriptions) or 1 (Search) and hides the others.
void show_podcast_tab(HWND dialog, int page);
// Reloads the subscriptions from the database into the list, nothing selected.
void refresh_subscriptions_list(HWND dialog);
// Fetches a feed and lists its episodes, the first selected; a failure is explained in
// the text viewer.
void load_episodes(HWND dialog, const std::wstring& feed_url);
// The episodes of g_podcast_episodes go into the list a part at a time: start puts the
// first part in and arms the dialog's timer for the rest, each tick one more part;
// stop ends the filling (the list is emptied by its caller).
constexpr UINT_PTR IDT_EPISODE_LISTING = 1;
void start_listing_episodes(HWND dialog);
void stop_listing_episodes(HWND dialog);
void on_episode_listing_timer(HWND dialog);
// Adds the next part; true while episodes remain to be listed.
bool list_next_episodes(HWND dialog);
// Posts WM_EPISODE_CARET when the episodes list's caret is not the one last reported.
void notify_episode_caret(HWND list);

// The subscription whose episodes are listed (the per-feed download folder), -1: none.
extern int32_t g_current_subscription_id;
extern int32_t g_last_episode_caret;

// The subclassed controls, and their own procedures.
LRESULT CALLBACK subscriptions_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK episodes_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK episode_description_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);
extern WNDPROC g_subscriptions_list_own;
extern WNDPROC g_episodes_list_own;
extern WNDPROC g_episode_description_own;

// What the buttons and the lists' keys do.
void load_selected_subscription(HWND dialog);
void play_selected_episodes(HWND dialog);
void play_caret_episode(HWND dialog);
void refresh_selected_subscription(HWND dialog);
void search_podcasts(HWND dialog);
void preview_selected_result(HWND dialog);
void subscribe_selected_result(HWND dialog);
void add_podcast_by_url(HWND dialog);
void download_selected_episodes(HWND dialog);
void download_all_episodes(HWND dialog);

// Dialog 970; the parameter is the address of an AddPodcastRequest.
struct AddPodcastRequest {
  std::wstring feed_url;
  std::wstring user_name;
  std::wstring password;
};
INT_PTR CALLBACK add_podcast_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
