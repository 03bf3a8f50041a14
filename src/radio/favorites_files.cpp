/*
 * Reads radio stations from PLS and M3U playlists and writes favourites back as an extended M3U.
 * PLS files go through the system's profile reader, key by key. M3U files are read line by line,
 * each line decoded on its own, with an #EXTINF title carried forward to the next URL line.
 * Imported stations go to the database one at a time; the export text is built whole and handed to
 * the whole-file writer.
 */
#include "radio/favorites_files.h"

#include "core/text_utils.h"
#include "data/database.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"

#include <cstdio>

namespace {

bool starts_with_ignoring_case(const std::wstring& text, const wchar_t* start) {
  const std::wstring head(start);
  return text.size() >= head.size() && win32::fold_case(text.substr(0, head.size())) == win32::fold_case(head);
}

bool is_web_address(const std::wstring& text) {
  return starts_with_ignoring_case(text, L"http://") || starts_with_ignoring_case(text, L"https://");
}

bool decode(UINT code_page, DWORD flags, const std::string& bytes, std::wstring* text) {
  const int length = static_cast<int>(bytes.size());
  // A first call with no buffer asks for the length. With MB_ERR_INVALID_CHARS, bad UTF-8 makes it
  // return 0, so the caller falls back.
  const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  text->assign(static_cast<size_t>(needed), L'\0');
  return MultiByteToWideChar(code_page, flags, bytes.data(), length, text->data(), needed) == needed;
}

std::vector<ImportedStation> read_pls(const std::wstring& path) {
  std::vector<ImportedStation> stations;
  // Entries are numbered File1 upward; the first missing or empty FileN ends the list, and at most
  // 1000 are read.
  for (int n = 1; n <= 1000; ++n) {
    wchar_t value[4096];
    wchar_t title[512];
    const std::wstring file_key = L"File" + std::to_wstring(n);
    GetPrivateProfileStringW(L"playlist", file_key.c_str(), L"", value, 4096, path.c_str());
    if (!value[0]) break;
    const std::wstring url = value;
    if (!is_web_address(url)) continue;  // a local entry: the next one may still be a station
    const std::wstring title_key = L"Title" + std::to_wstring(n);
    GetPrivateProfileStringW(L"playlist", title_key.c_str(), L"", title, 512, path.c_str());
    // An empty or missing title names the station by its URL.
    stations.push_back({title[0] ? std::wstring(title) : url, url});
  }
  return stations;
}

std::vector<ImportedStation> read_m3u(const std::wstring& path) {
  std::vector<ImportedStation> stations;
  std::FILE* file = std::fopen(wide_to_utf8(path).c_str(), "rb");
  if (!file) return stations;
  unsigned char bom[3] = {};
  // Without the three UTF-8 BOM bytes, reading restarts from the beginning so no bytes are lost.
  if (std::fread(bom, 1, 3, file) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF) std::rewind(file);
  std::wstring pending_title;
  char buffer[4096];  // a longer line comes in pieces
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::string bytes(buffer);
    const size_t first = bytes.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    bytes.erase(0, first);
    // For a line of only line ends, find_last_not_of gives npos, and npos + 1 wraps to 0. That
    // empties the line, so the check below skips it.
    bytes.erase(bytes.find_last_not_of("\t\n\r ") + 1);
    if (bytes.empty()) continue;
    std::wstring line;
    // Each line on its own: old lists mix Windows-1252 lines in with UTF-8 ones.
    if (!decode(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, &line) && !decode(CP_WINDOWS_1252, 0, bytes, &line)) continue;
    if (starts_with_ignoring_case(line, L"#EXTINF:")) {
      // The title follows the first comma after "#EXTINF:": "#EXTINF:-1, Jazz" gives "Jazz".
      // Without a comma, the pending title stays as it was.
      const size_t comma = line.find(L',', 8);
      if (comma != std::wstring::npos) {
        const size_t title = line.find_first_not_of(L" \t", comma + 1);
        pending_title = title == std::wstring::npos ? std::wstring() : line.substr(title);
      }
      continue;
    }
    // Other directives, such as #EXTM3U, are skipped without clearing the pending title.
    if (line[0] == L'#') continue;
    if (is_web_address(line)) stations.push_back({pending_title.empty() ? line : pending_title, line});
    // A local path or stray text ends the title too: it named that entry, not the next.
    pending_title.clear();
  }
  std::fclose(file);
  return stations;
}

std::wstring extension_of(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  // The folded text from the last dot on: "List.PLS" gives ".pls".
  return dot == std::wstring::npos ? std::wstring() : win32::fold_case(path.substr(dot));
}

// One line of the file: nothing in it may end the line early.
std::string line_text(const std::wstring& text) {
  std::string bytes = wide_to_utf8(text);
  for (char& c : bytes)
    if (c == '\r' || c == '\n') c = ' ';
  return bytes;
}

// Everything written, flushed and closed without an error; the file is closed either way.
}  // namespace

std::vector<ImportedStation> read_station_playlist(const std::wstring& path) {
  return extension_of(path) == L".pls" ? read_pls(path) : read_m3u(path);
}

int import_station_playlist(const std::wstring& path) {
  int stored = 0;
  for (const ImportedStation& station : read_station_playlist(path))
    if (db_radio_favorite_insert(station.name, station.url) >= 0) ++stored;
  return stored;
}

std::string station_playlist_text(const std::vector<RadioFavorite>& favorites) {
  std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
  for (const RadioFavorite& favorite : favorites) {
    // -1 is the extended M3U length for a stream with no fixed duration.
    text += "#EXTINF:-1," + line_text(favorite.name) + "\r\n";
    text += line_text(favorite.url) + "\r\n";
  }
  return text;
}

bool export_station_playlist(const std::wstring& path, const std::vector<RadioFavorite>& favorites) {
  return win32::write_whole_file(path, station_playlist_text(favorites));
}
