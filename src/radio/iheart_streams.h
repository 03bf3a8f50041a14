// The streams of an iHeart station, read from its station record.
#pragma once

#include "radio/radio_playlist.h"

#include <string>
#include <vector>

// Digits, ASCII letters, '-' and '_' only, and not empty: an id that may go into a
// request path as it is.
bool is_plain_station_id(const std::wstring& id);

// The first of the shoutcast, secure shoutcast, PLS and HLS streams the record names;
// empty when the id is not plain or the record has none.
std::wstring iheart_resolve_stream(const std::wstring& station_id);

// Every distinct stream of the eight kinds, in a fixed order, labelled by kind.
std::vector<StreamCandidate> iheart_list_streams(const std::wstring& station_id);

// The readers of a station record (the fetch's body).
std::wstring iheart_first_stream(const std::wstring& record);
std::vector<StreamCandidate> iheart_record_streams(const std::wstring& record);
