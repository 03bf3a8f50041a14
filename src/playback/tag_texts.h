// What the Tag commands show of the playing item, one property each. Every text ends in
// a fall-back of its own, so the viewer never opens empty.
#pragma once

#include <string>

std::wstring title_text();
std::wstring artist_text();
std::wstring album_text();
std::wstring year_text();
std::wstring track_text();
std::wstring genre_text();
std::wstring comment_text();
std::wstring bitrate_text();
std::wstring duration_text();
// The current entry's file name, or a URL whole.
std::wstring filename_text();
