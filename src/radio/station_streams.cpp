/*
 * Turns a search result into playable addresses, choosing the source by source_kind: links to
 * resolve go through the playlist reader, iheart stations go through their station id, and any
 * other kind keeps its own URL. Both functions then resolve once more any address that is still a
 * playlist.
 */
#include "radio/station_streams.h"

#include "radio/iheart_streams.h"

std::wstring resolve_station_url(const RadioSearchResult& result) {
  std::wstring url;
  switch (result.source_kind) {
    case kRadioLinkToResolve: url = resolve_playlist_url(result.url); break;
    case kRadioIheartStation: url = iheart_resolve_stream(result.station_id); break;
    default: url = result.url; break;
  }
  // When that second lookup finds nothing, the playlist address is kept instead of being lost.
  if (!url.empty() && is_playlist_url(url)) {
    std::wstring resolved = resolve_playlist_url(url);
    if (!resolved.empty()) url = std::move(resolved);
  }
  return url;
}

std::vector<StreamCandidate> list_station_streams(const RadioSearchResult& result) {
  std::vector<StreamCandidate> candidates;
  switch (result.source_kind) {
    case kRadioLinkToResolve: candidates = fetch_playlist_entries(result.url); break;
    case kRadioIheartStation: candidates = iheart_list_streams(result.station_id); break;
    default:
      if (!result.url.empty()) candidates.push_back({result.url, L"Stream"});
      break;
  }
  for (StreamCandidate& c : candidates) {
    if (!is_playlist_url(c.url)) continue;
    std::wstring resolved = resolve_playlist_url(c.url);
    if (!resolved.empty()) c.url = std::move(resolved);
  }
  return candidates;
}
