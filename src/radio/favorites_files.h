// Favourites exchanged as playlist files: read from M3U (any extension but .pls) and
// PLS files, written as an extended M3U file in UTF-8 with a byte order mark.
#pragma once

#include "data/db_records.h"

#include <string>
#include <vector>

struct ImportedStation {
  std::wstring name;
  std::wstring url;
};

// The http and https stations of a file, each named by its title, else by its URL.
// ".pls" (any case) is read as PLS, anything else, no extension included, as M3U. An
// M3U line that is not UTF-8 is read as Windows-1252. Empty when it cannot be read.
std::vector<ImportedStation> read_station_playlist(const std::wstring& path);

// Stores every station of the file; returns how many were stored.
int import_station_playlist(const std::wstring& path);

// The file's bytes: BOM, "#EXTM3U", then an "#EXTINF:-1,name" and a URL line for each,
// every line ending in CR LF. A CR or LF inside a name or URL is written as a blank.
std::string station_playlist_text(const std::vector<RadioFavorite>& favorites);

// Writes the file through a temporary file beside it, renamed over the name only once
// it was written and closed without error; on failure nothing is left behind and a file
// already at that name is untouched.
bool export_station_playlist(const std::wstring& path, const std::vector<RadioFavorite>& favorites);
