// The Download and Download All buttons: requests for the chosen episodes, named after
// their titles, handed to the download manager.
#include "app/podcasts_dialog.h"

#include "core/localisation.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "podcasts/download_manager.h"
#include "podcasts/episode_files.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include <cstdio>
#include <vector>

namespace {

// The folder of the listed feed's own, when downloads are kept by feed and that feed
// is still subscribed; else none.
std::wstring feed_folder_name() {
  // Gives an empty name when per-feed folders are off or no feed is listed (-1). It also gives an
  // empty name when the listed id is no longer among the loaded subscriptions, for example after
  // an unsubscribe.
  if (!g_organize_by_feed || g_current_subscription_id < 0) return {};
  for (const PodcastSubscription& subscription : g_podcast_subscriptions)
    if (subscription.id == g_current_subscription_id) return subscription.name;
  return {};
}

// Fills a translated printf pattern with up to two ints, and a pattern with one %d ignores the
// second. A formatting error gives an empty string, and text longer than the buffer is cut at 255
// characters.
std::string counts_text(const char* key, int first, int second = 0) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, tr_utf8(key).c_str(), first, second);
  return n < 0 ? std::string() : std::string(text);
}

// With no requests, the reply depends on the selection. Three selected episodes that are all on
// disk (skipped 3) give "All selected episodes already downloaded", while Download All always says
// "No episodes to download".
void hand_over(const DownloadPlan& plan, bool any_selected_only) {
  const int requests = static_cast<int>(plan.requests.size());
  if (requests == 0) {
    speak_text(tr_utf8(any_selected_only && plan.skipped > 0 ? "All selected episodes already downloaded"
                                                              : "No episodes to download"));
    return;
  }
  // Only a single chosen episode goes through enqueue; Download All with one request still takes
  // the batch path.
  if (requests == 1 && any_selected_only) {
    DownloadManager::instance().enqueue(plan.requests[0].url, plan.requests[0].dest_path);
    speak_text(tr_utf8("Downloading"));
    return;
  }
  DownloadManager::instance().enqueue_batch(plan.requests);
  // For example, 5 requests and 2 skipped are spoken as "Downloading 5 episodes, 2 skipped".
  if (plan.skipped > 0) speak_text(counts_text("Downloading %d episodes, %d skipped", requests, plan.skipped));
  else speak_text(counts_text("Downloading %d episodes", requests));
}

// Checked before any planning, so no request is built without a destination.
bool downloads_folder_set() {
  if (!g_downloads_path.empty()) return true;
  speak_text(tr_utf8("Please set a downloads folder in Options"));
  return false;
}

}  // namespace

void download_selected_episodes(HWND dialog) {
  const HWND list = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
  // A single-selection list answers LB_ERR (-1) here, so the count > 0 guards keep the vector
  // empty and skip LB_GETSELITEMS.
  const int count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  std::vector<int> lines(count > 0 ? static_cast<size_t>(count) : 0);
  const int got = count > 0 ? static_cast<int>(SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                                            reinterpret_cast<LPARAM>(lines.data())))
                            : 0;
  std::vector<const PodcastEpisode*> episodes;
  for (int i = 0; i < got; ++i) {
    const int line = lines[static_cast<size_t>(i)];
    // List lines index g_podcast_episodes directly, so only lines with a matching episode are
    // taken.
    if (line >= 0 && static_cast<size_t>(line) < g_podcast_episodes.size())
      episodes.push_back(&g_podcast_episodes[static_cast<size_t>(line)]);
  }
  if (episodes.empty()) {
    speak_text(tr_utf8("No episode selected"));
    return;
  }
  // The selection is checked first, so "No episode selected" wins over the folder prompt.
  if (!downloads_folder_set()) return;
  hand_over(plan_episode_downloads(g_downloads_path, feed_folder_name(), episodes), true);
}

void download_all_episodes(HWND) {
  if (g_podcast_episodes.empty()) {
    speak_text(tr_utf8("No episodes loaded"));
    return;
  }
  if (!downloads_folder_set()) return;
  std::vector<const PodcastEpisode*> episodes;
  // These pointers address the global vector's elements, so it must not change size before
  // plan_episode_downloads returns.
  for (const PodcastEpisode& episode : g_podcast_episodes) episodes.push_back(&episode);
  hand_over(plan_episode_downloads(g_downloads_path, feed_folder_name(), episodes), false);
}
