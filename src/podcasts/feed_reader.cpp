/*
 * Extracts a feed's channel title and episodes by cutting the RSS body into item sections with the
 * feed_markup scanners. fetch_feed wraps this around an HTTP GET with credentials and copies the
 * counts into the diagnostics.
 */
#include "podcasts/feed_reader.h"

#include "podcasts/feed_markup.h"

#include <algorithm>

FeedContents read_feed(const std::wstring& body, std::wstring& channel_title) {
  FeedContents feed;
  // The channel's head runs to its first item (or its end): a title there is the
  // channel's, not an episode's.
  const size_t channel = find_element(body, L"channel");
  if (channel != std::wstring::npos) {
    // Whichever comes first ends the head; if neither is found, min gives npos and the head runs
    // to the end of the body.
    const size_t head_end = std::min(find_element(body, L"item", channel), body.find(L"</channel>", channel));
    const std::wstring title =
        xml_tag_text(body.substr(channel, head_end == std::wstring::npos ? std::wstring::npos : head_end - channel),
                     L"title");
    if (!title.empty()) channel_title = title;
  }

  static const std::wstring item_end = L"</item>";
  size_t at = 0;
  while ((at = find_element(body, L"item", at)) != std::wstring::npos) {
    // Counted before any check, so unclosed items and items without a title or URL still count.
    ++feed.item_count;
    const size_t end = body.find(item_end, at);
    // An item with no end stops the scan, and no later items are read.
    if (end == std::wstring::npos) break;
    const std::wstring item = body.substr(at, end + item_end.size() - at);
    // The next search starts at "</item>"; find_element looks for "<item" and cannot match the
    // closing tag.
    at = end;
    PodcastEpisode episode;
    episode.title = xml_tag_text(item, L"title");
    episode.audio_url = enclosure_url(item);
    if (episode.title.empty() || episode.audio_url.empty()) continue;
    episode.description = xml_tag_text(item, L"description");
    episode.pub_date = xml_tag_text(item, L"pubDate");
    feed.episodes.push_back(std::move(episode));
  }
  return feed;
}

bool fetch_feed(const std::wstring& url, std::wstring& channel_title, std::vector<PodcastEpisode>& episodes,
                const std::wstring& user_name, const std::wstring& password, FeedDiagnostics* diagnostics) {
  episodes.clear();
  const std::wstring body = http_get_auth(url, user_name, password, diagnostics);
  // An empty body returns before the diagnostics counters are written.
  if (body.empty()) return false;
  FeedContents feed = read_feed(body, channel_title);
  episodes = std::move(feed.episodes);
  if (diagnostics) {
    diagnostics->item_tag_count = feed.item_count;
    diagnostics->episodes_extracted = static_cast<int32_t>(episodes.size());
  }
  return !episodes.empty();
}
