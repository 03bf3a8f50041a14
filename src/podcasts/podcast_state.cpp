/*
 * Storage for the three process-wide podcast lists, each starting empty.
 */
#include "podcasts/podcast_state.h"

std::vector<PodcastSubscription> g_podcast_subscriptions;
std::vector<PodcastEpisode> g_podcast_episodes;
std::vector<ItunesPodcastResult> g_itunes_results;
