// Reading a podcast's RSS feed: the channel's title and, for every item, the episode's
// title, description, date and audio URL.
#pragma once

#include "podcasts/podcast_http.h"

#include <string>
#include <vector>

struct PodcastEpisode {
  std::wstring title;        // never empty
  std::wstring description;  // markup left in place
  std::wstring audio_url;    // the enclosure's; never empty
  std::wstring pub_date;     // as the feed writes it
};

// What a feed body holds: episodes in feed order (items with a title and an enclosure
// URL), the channel title when its head has one (else `channel_title` is left as it
// was), and how many items were seen.
struct FeedContents {
  std::vector<PodcastEpisode> episodes;
  int item_count = 0;
};
FeedContents read_feed(const std::wstring& body, std::wstring& channel_title);

// Fetches the feed (with credentials when either is not empty) and reads it; true when
// at least one episode was kept. `episodes` is emptied first; `channel_title` is only
// written when found, so callers preset it. `diagnostics` (may be null) gets what the
// request noted and the two counters, when a body came.
bool fetch_feed(const std::wstring& url, std::wstring& channel_title, std::vector<PodcastEpisode>& episodes,
                const std::wstring& user_name, const std::wstring& password, FeedDiagnostics* diagnostics);
