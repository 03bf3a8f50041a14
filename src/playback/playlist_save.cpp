/*
 * Builds the whole M3U text in memory first, then passes it to a single whole-file write.
 */
#include "playback/playlist_save.h"

#include "core/text_utils.h"
#include "platform/win32/win32_files.h"

std::string playlist_m3u_text(const std::vector<std::wstring>& entries) {
  std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
  // A guess of 64 bytes per entry; longer entries just let the string grow.
  text.reserve(text.size() + entries.size() * 64);
  for (const std::wstring& entry : entries) {
    // A second line would read back as an entry of its own.
    if (entry.find_first_of(L"\r\n") != std::wstring::npos) continue;
    text += wide_to_utf8(entry);
    text += "\r\n";
  }
  return text;
}

bool save_playlist_m3u(const std::wstring& path, const std::vector<std::wstring>& entries) {
  return win32::write_whole_file(path, playlist_m3u_text(entries));
}
