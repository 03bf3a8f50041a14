#include "app/playback_state.h"

#include "core/player_state.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"
#include "playback/transport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring track_key(size_t i) { return L"Track" + std::to_wstring(i); }

bool valid_current_index() {
  return g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size());
}

}  // namespace

void save_playback_state() {
  if (!g_remember_state) {
    WritePrivateProfileSectionW(L"Playlist", L"\0", g_ini_path.c_str());
    ini_write_text(L"State", L"LastFile", L"", g_ini_path);
    ini_write_text(L"State", L"LastPosition", L"0", g_ini_path);
    ini_write_int(L"State", L"TrackCount", 0, g_ini_path);
    ini_write_int(L"State", L"CurrentTrack", 0, g_ini_path);
    return;
  }
  std::vector<std::pair<std::wstring, std::wstring>> tracks;
  tracks.reserve(g_playlist.size());
  for (size_t i = 0; i < g_playlist.size(); ++i) tracks.emplace_back(track_key(i), g_playlist[i]);
  ini_write_text_section(L"Playlist", tracks, g_ini_path);
  ini_write_int(L"State", L"TrackCount", static_cast<int>(g_playlist.size()), g_ini_path);
  ini_write_int(L"State", L"CurrentTrack", g_current_index, g_ini_path);
  if (valid_current_index()) {
    ini_write_text(L"State", L"LastFile", g_playlist[static_cast<size_t>(g_current_index)], g_ini_path);
    ini_write_float(L"State", L"LastPosition", current_position_seconds(), 2, g_ini_path);
  } else {
    ini_write_text(L"State", L"LastFile", L"", g_ini_path);
    ini_write_text(L"State", L"LastPosition", L"0", g_ini_path);
  }
}

void load_playback_state() {
  if (!g_remember_state) return;
  const int count = ini_read_int(L"State", L"TrackCount", 0, g_ini_path);
  int current = ini_read_int(L"State", L"CurrentTrack", 0, g_ini_path);
  g_playlist.clear();
  for (int i : ini_numbered_keys(L"Playlist", L"Track", count, g_ini_path)) {
    std::wstring entry = ini_read_text(L"Playlist", track_key(static_cast<size_t>(i)).c_str(), L"", g_ini_path);
    if (!entry.empty()) g_playlist.push_back(std::move(entry));
  }
  if (!g_playlist.empty()) {
    if (current < 0 || current >= static_cast<int>(g_playlist.size())) current = 0;
  } else {
    std::wstring last = ini_read_text(L"State", L"LastFile", L"", g_ini_path);
    if (last.empty()) return;
    g_playlist.push_back(std::move(last));
    current = 0;
  }
  g_current_index = current;
  // No recent-file entry and no announcement: the user is only back where they were.
  if (!open_media_file(g_playlist[static_cast<size_t>(current)]) || g_is_live) return;
  // The position saved at exit wins over a resume position the open found.
  const double position = parse_decimal(ini_read_text(L"State", L"LastPosition", L"0", g_ini_path));
  if (position > 0) seek_absolute(position);
}
