// Turning a search result into something the player can open.
#pragma once

#include "radio/radio_playlist.h"
#include "radio/radio_search.h"

#include <string>
#include <vector>

// One playable URL for the result (a playlist it names followed), or empty.
std::wstring resolve_station_url(const RadioSearchResult& result);

// Every stream the result offers; candidates that are playlists are replaced by the
// stream they name when it can be found.
std::vector<StreamCandidate> list_station_streams(const RadioSearchResult& result);
