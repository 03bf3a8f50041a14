// What every part of the program sees of what is playing. Written on the UI thread
// only; read everywhere without locks. What the mixing thread reads is atomic.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Which engine holds the current entry.
enum EngineMode : int32_t { ENGINE_NONE = 0, ENGINE_AUDIO = 1, ENGINE_VIDEO = 2 };

extern int32_t g_engine_mode;
extern std::atomic<bool> g_muted;  // read by the volume stage, relaxed

// The decoding stream and the stream actually played (made from it by the tempo
// processor); 0 when the audio engine holds nothing.
extern DWORD g_source_stream;
extern DWORD g_output_stream;
// The source's handle kept for bitrate and header queries once the source is owned.
extern DWORD g_info_stream;
extern DWORD g_end_sync;
extern DWORD g_meta_sync;
extern int32_t g_open_bitrate;
extern float g_source_sample_rate;
extern bool g_is_live;
extern bool g_opening;
extern bool g_play_busy;

// The play list: file paths and URLs; the current entry is g_playlist[g_current_index].
extern std::vector<std::wstring> g_playlist;
extern int g_current_index;  // -1 when none

// The file or URL the engines opened last, a play-list entry or not (a YouTube result is
// opened directly); empty once an open failed, since the entry before it was let go.
extern std::wstring g_opened_entry;
// Names known for entries from where they were found (a podcast episode's title, a
// YouTube result's): what the window title shows of an entry without tags.
void name_entry(const std::wstring& entry, const std::wstring& name);
std::wstring entry_name(const std::wstring& entry);

extern int32_t g_device_index;  // -1: the system default
extern std::vector<std::wstring> g_loaded_plugins;
extern std::vector<std::wstring> g_failed_plugins;
extern DWORD g_midi_soundfont;
extern bool g_recording;
extern DWORD g_encoder;
