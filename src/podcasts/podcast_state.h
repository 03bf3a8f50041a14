// What the Podcasts dialog keeps while it runs, process-wide: the subscriptions as last
// loaded from the database, the episodes of the subscription shown and the last
// search's results. UI thread only.
#pragma once

#include "data/db_records.h"
#include "podcasts/feed_reader.h"
#include "podcasts/itunes_search.h"

#include <vector>

extern std::vector<PodcastSubscription> g_podcast_subscriptions;
extern std::vector<PodcastEpisode> g_podcast_episodes;
extern std::vector<ItunesPodcastResult> g_itunes_results;
