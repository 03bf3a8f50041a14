// Writing the play list as an M3U file.
#pragma once

#include <string>
#include <vector>

// UTF-8 with a byte-order mark, "#EXTM3U", then one entry a line, every line ending in
// CR LF. An entry holding CR or LF cannot be one line and is left out.
std::string playlist_m3u_text(const std::vector<std::wstring>& entries);
// Writes the whole file beside `path` and renames it over `path` only once it is all
// written and closed; on failure nothing of it is left and false is returned.
bool save_playlist_m3u(const std::wstring& path, const std::vector<std::wstring>& entries);
