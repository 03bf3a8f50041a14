#include "core/player_state.h"

#include <map>

int32_t g_engine_mode = ENGINE_NONE;
std::atomic<bool> g_muted{false};
DWORD g_source_stream = 0;
DWORD g_output_stream = 0;
DWORD g_info_stream = 0;
DWORD g_end_sync = 0;
DWORD g_meta_sync = 0;
int32_t g_open_bitrate = 0;
float g_source_sample_rate = 44100.0f;
bool g_is_live = false;
bool g_opening = false;
bool g_play_busy = false;
std::vector<std::wstring> g_playlist;
int g_current_index = -1;
std::wstring g_opened_entry;

namespace {

constexpr size_t kMaxEntryNames = 2000;
std::map<std::wstring, std::wstring> g_entry_names;

}  // namespace

void name_entry(const std::wstring& entry, const std::wstring& name) {
  if (entry.empty() || name.empty()) return;
  // A long session of podcasts and results must not grow it without end.
  if (g_entry_names.size() >= kMaxEntryNames && !g_entry_names.contains(entry)) g_entry_names.clear();
  g_entry_names[entry] = name;
}

std::wstring entry_name(const std::wstring& entry) {
  auto it = g_entry_names.find(entry);
  return it == g_entry_names.end() ? std::wstring() : it->second;
}
int32_t g_device_index = -1;
std::vector<std::wstring> g_loaded_plugins;
std::vector<std::wstring> g_failed_plugins;
DWORD g_midi_soundfont = 0;
bool g_recording = false;
DWORD g_encoder = 0;
