// Following stream playlists over the network.
#include "radio/radio_playlist.h"

#include "core/text_utils.h"
#include "radio/radio_http.h"

#include <unordered_set>

std::wstring resolve_playlist_url(const std::wstring& url) {
  std::wstring current = url;
  // At most three fetches: the URL, a playlist it names, and one more. After the third, `current`
  // is returned even when it is still a playlist URL.
  for (int fetch = 0; fetch < 3; ++fetch) {
    const std::wstring body = http_get_text(current);
    // An empty body covers both a failed request and an empty answer.
    if (body.empty()) return {};
    const std::wstring first = playlist_first_url(wide_to_utf8(body));
    if (first.empty()) return {};
    if (!is_playlist_url(first)) return first;
    current = first;
  }
  return current;
}

std::vector<StreamCandidate> fetch_playlist_entries(const std::wstring& url) {
  const std::wstring body = http_get_text(url);
  if (body.empty()) return {};
  std::vector<StreamCandidate> entries = parse_playlist_entries(wide_to_utf8(body));
  // Only a single entry that is itself a playlist is followed, one level deep. If that nested
  // fetch fails, the outer entry stays and is then dropped below as a playlist.
  if (entries.size() == 1 && is_playlist_url(entries[0].url)) {
    const std::wstring nested = http_get_text(entries[0].url);
    if (!nested.empty()) entries = parse_playlist_entries(wide_to_utf8(nested));
  }
  std::vector<StreamCandidate> distinct;
  std::unordered_set<std::wstring> taken;
  for (StreamCandidate& entry : entries) {
    // Playlist URLs are dropped before the duplicate check, so they never enter `taken`.
    // Duplicates are exact, case-sensitive string matches.
    if (is_playlist_url(entry.url) || !taken.insert(entry.url).second) continue;
    distinct.push_back(std::move(entry));
  }
  return distinct;
}
