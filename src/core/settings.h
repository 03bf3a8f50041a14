// The settings file: where it lives, one process-wide variable per key, loading at
// start-up and saving as a whole.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>

// Full path of the settings file, fixed by resolve_ini_path.
extern std::wstring g_ini_path;

// [Playback]
extern std::wstring g_device_name;     // output device by name, empty = default
extern int g_rewind_on_pause_ms;
extern bool g_allow_amplify;           // volume up to 4 instead of 1
// The highest volume the settings allow: 4 with AllowAmplify, else 1.
inline float max_volume() { return g_allow_amplify ? 4.0f : 1.0f; }
extern bool g_remember_state;
extern int g_remember_pos_minutes;     // 0 = no resume positions
extern bool g_bring_to_front;
extern bool g_minimize_to_tray;
extern bool g_load_folder;
extern bool g_register_file_types;
extern float g_volume_step;            // 0.01 .. 0.25
extern bool g_show_title_in_window;
// The values the mixing thread reads (the volume stage, the end of an entry) are atomics,
// written and read relaxed: each stands alone.
extern std::atomic<float> g_volume;    // linear, 0 .. 1 (0 .. 4 with amplify)
extern float g_pitch_semitones;        // -12 .. 12
extern float g_tempo_percent;          // -75 .. 200
extern float g_rate_factor;            // 0.25 .. 4
extern bool g_shuffle;
extern std::atomic<bool> g_auto_advance;
extern std::atomic<int> g_repeat_mode;  // 0 off, 1 track, 2 all
extern bool g_playlist_follow;
extern bool g_check_for_updates;
extern bool g_allow_multiple_instances;

// [Advanced]
extern int g_buffer_size_ms;
extern int g_update_period_ms;
extern int g_tempo_algorithm_setting;  // 0 SoundTouch, 1 Speedy, 2 Signalsmith
extern std::atomic<bool> g_legacy_volume;
extern bool g_disable_batch_delay;
extern float g_eq_bass_freq;
extern float g_eq_mid_freq;
extern float g_eq_treble_freq;

// [SoundTouch], [Speedy], [Signalsmith]
extern bool g_soundtouch_anti_alias_filter;
extern int g_soundtouch_aa_filter_length;
extern bool g_soundtouch_quick_algorithm;
extern int g_soundtouch_sequence_ms;     // 0 = automatic
extern int g_soundtouch_seek_window_ms;  // 0 = automatic
extern int g_soundtouch_overlap_ms;
extern bool g_soundtouch_prevent_click;
extern int g_soundtouch_algorithm;       // 0 linear, 1 cubic, 2 shannon
extern bool g_speedy_nonlinear_speedup;
extern int g_signalsmith_preset;
extern int g_signalsmith_tonality_limit;  // Hz, 0 = automatic

// [Effects]
extern int g_reverb_algorithm;            // 0 off, 1 Freeverb, 2 DX8, 3 I3DL2
extern bool g_stream_effect_enabled[4];   // volume, pitch, tempo, rate in the effect cycle
extern int g_current_stream_effect;
extern int g_rate_step_mode;              // 0 steps of 0.01, 1 semitones

// [MIDI]
extern std::wstring g_midi_soundfont_path;
extern int g_midi_max_voices;
extern bool g_midi_sinc_interp;

// [YouTube]
extern std::wstring g_ytdlp_path;         // found anew at every start
extern std::wstring g_youtube_api_key;    // empty = search through yt-dlp
extern bool g_youtube_video_mode;
// VideoMode goes through these both ways, also when the settings are loaded and saved.
bool get_youtube_video_mode();
void set_youtube_video_mode(bool on);

// [Downloads], [Recording]
extern std::wstring g_downloads_path;
extern bool g_organize_by_feed;
extern std::wstring g_recording_path;
extern std::wstring g_recording_template;
extern int g_recording_format;            // 0 WAV, 1 MP3, 2 OGG, 3 FLAC
extern int g_recording_bitrate_kbps;

// [Speech]
extern bool g_speak_track_change;
extern bool g_speak_volume;
extern bool g_speak_effect;

// [Movement]: units 0 .. 11 of the seek-unit table; 12 is the chapter unit.
constexpr int kSeekUnitCount = 12;
extern bool g_seek_unit_enabled[kSeekUnitCount];
extern bool g_chapter_seek;
extern int g_current_seek_unit;

// [Video]
extern bool g_video_hardware_decoding;
extern std::wstring g_video_output;

// [General]: "en", "fr" or whatever code the file held.
extern std::string g_language_setting;

// True when "installed.txt" lies beside the executable, or when the executable's
// folder cannot be written (a system-wide install) and holds no Sorvelin.ini: the
// per-user folders are used.
bool is_installed_copy();
// Sets g_ini_path: $XDG_CONFIG_HOME/Sorvelin/Sorvelin.ini for an installed copy (the
// folder is made), else Sorvelin.ini beside the executable.
void resolve_ini_path();
// The executable's folder with its trailing '/', or "" for a bare module name.
std::wstring executable_folder();
// The running executable's full path (the one set for tests, when set).
std::wstring executable_path();
// What a user starts to run the program: the launcher beside the executable when the
// executable is the program it starts and the launcher is there, else the executable.
// The path a desktop entry names and an update starts again.
std::wstring launcher_path();

// Once at start-up, before the main window exists: every key, the yt-dlp search and
// the interface language.
void load_settings();
// The same from g_ini_path as resolve_ini_path left it.
void load_resolved_settings();
// Writes every setting back: the keys above, then each registered section's own. False
// when the file could not be written (it then keeps what it held), with GetLastError's
// code in `error` when given.
bool save_settings(DWORD* error = nullptr);
// A part of the program that keeps sections of its own registers their writer once it
// has loaded them; save_settings calls it between the main keys and the late ones.
void register_settings_saver(void (*saver)());

// Where the yt-dlp program is: the per-user copy, the executable's lib folder, beside
// the executable, then PATH; executable files only. Empty when there is none.
std::wstring find_ytdlp();

// Tests only: the executable's path as the location rules see it ("" = the real one).
void set_module_path_for_tests(const std::wstring& path);
