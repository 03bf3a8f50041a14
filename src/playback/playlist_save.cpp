#include "playback/playlist_save.h"

#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_files.h"

#include <cstdio>

std::string playlist_m3u_text(const std::vector<std::wstring>& entries) {
  std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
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
  std::wstring temporary;
  std::FILE* file = win32::create_temporary_beside(path, L".part", &temporary);
  if (!file) return false;
  const std::string bytes = playlist_m3u_text(entries);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
                       !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (written && closed && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}
