// The episodes list filled a part at a time: the first part at once, the rest from the
// dialog's timer, which comes only when no key is waiting, so a feed of many thousand
// episodes never keeps the dialog from answering.
#include "app/podcasts_dialog.h"

#include "platform/win32/win32.h"
#include "podcasts/episode_line.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include <algorithm>

namespace {

constexpr size_t kEpisodeLinesPerPart = 2000;
size_t g_episodes_listed = 0;  // lines of g_podcast_episodes already in the list

}  // namespace

bool list_next_episodes(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
  const size_t end = std::min(g_podcast_episodes.size(), g_episodes_listed + kEpisodeLinesPerPart);
  // With drawing off the part goes into the list as one change.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (; g_episodes_listed < end; ++g_episodes_listed) {
    const std::wstring line = episode_list_line(g_podcast_episodes[g_episodes_listed]);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  return g_episodes_listed < g_podcast_episodes.size();
}

void start_listing_episodes(HWND dialog) {
  g_episodes_listed = 0;
  if (list_next_episodes(dialog)) SetTimer(dialog, IDT_EPISODE_LISTING, 0, nullptr);
}

void stop_listing_episodes(HWND dialog) {
  KillTimer(dialog, IDT_EPISODE_LISTING);
  g_episodes_listed = 0;
}

void on_episode_listing_timer(HWND dialog) {
  if (!list_next_episodes(dialog)) KillTimer(dialog, IDT_EPISODE_LISTING);
}
