// The episodes list filled a part at a time: the first part at once, the rest from the
// dialog's timer, which comes only when no key is waiting, so a feed of many thousand
// episodes never keeps the dialog from answering.
#include "app/list_parts.h"
#include "app/podcasts_dialog.h"

#include "platform/win32/win32.h"
#include "podcasts/episode_line.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"


namespace {

size_t g_episodes_listed = 0;  // lines of g_podcast_episodes already in the list

}  // namespace

bool list_next_episodes(HWND dialog) {
  return add_list_part(GetDlgItem(dialog, IDC_PODCAST_EPISODES), [](std::wstring& line) {
    if (g_episodes_listed >= g_podcast_episodes.size()) return false;
    line = episode_list_line(g_podcast_episodes[g_episodes_listed++]);
    return true;
  }) && g_episodes_listed < g_podcast_episodes.size();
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
