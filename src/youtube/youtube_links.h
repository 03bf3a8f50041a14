// Pasted links of the video service.
#pragma once

#include <string>

// Reads a pasted link. A list= parameter makes it a playlist link (`id` the list),
// /channel/ or /@ a channel link (no id), v= or the short link a video link. False when
// no id could be read (a channel link included).
bool parse_youtube_url(const std::wstring& text, std::wstring& id, bool& is_playlist, bool& is_channel);
