// The settings with their defaults: what a missing file or key gives.
#include "core/settings.h"

bool g_allow_amplify = false;
bool g_allow_multiple_instances = false;
// As std::atomic, this value can be read and written from more than one thread without a data
// race; the plain variables around it have no such guarantee.
std::atomic<bool> g_auto_advance{true};
bool g_bring_to_front = true;
bool g_chapter_seek = true;
bool g_check_for_updates = true;
bool g_disable_batch_delay = false;
std::atomic<bool> g_legacy_volume{false};
bool g_load_folder = false;
bool g_midi_sinc_interp = false;
bool g_minimize_to_tray = true;
bool g_organize_by_feed = false;
bool g_playlist_follow = true;
bool g_register_file_types = false;
bool g_remember_state = false;
// Only index 1 is on, matching g_current_seek_unit below. The initializer names twelve entries, so
// a smaller kSeekUnitCount fails to compile, and any further entries start off.
bool g_seek_unit_enabled[kSeekUnitCount] = {false, true, false, false, false, false,
                                            false, false, false, false, false, false};
bool g_show_title_in_window = true;
bool g_shuffle = false;
bool g_soundtouch_anti_alias_filter = true;
bool g_soundtouch_prevent_click = false;
bool g_soundtouch_quick_algorithm = false;
bool g_speak_effect = true;
bool g_speak_track_change = false;
bool g_speak_volume = true;
bool g_speedy_nonlinear_speedup = true;
// Only the first effect is on, matching g_current_stream_effect = 0.
bool g_stream_effect_enabled[4] = {true, false, false, false};
bool g_video_hardware_decoding = true;
bool g_youtube_video_mode = false;

int g_buffer_size_ms = 500;
int g_current_seek_unit = 1;
int g_current_stream_effect = 0;
int g_midi_max_voices = 128;
int g_rate_step_mode = 0;
int g_recording_bitrate_kbps = 192;
int g_recording_format = 0;
int g_remember_pos_minutes = 0;
std::atomic<int> g_repeat_mode{0};
int g_reverb_algorithm = 0;
int g_rewind_on_pause_ms = 0;
int g_signalsmith_preset = 0;
int g_signalsmith_tonality_limit = 0;
int g_soundtouch_aa_filter_length = 32;
int g_soundtouch_algorithm = 1;
int g_soundtouch_overlap_ms = 8;
int g_soundtouch_seek_window_ms = 28;
int g_soundtouch_sequence_ms = 82;
int g_tempo_algorithm_setting = 0;
int g_update_period_ms = 100;

float g_eq_bass_freq = 50.0f;
float g_eq_mid_freq = 1000.0f;
float g_eq_treble_freq = 12000.0f;
float g_pitch_semitones = 0.0f;
float g_rate_factor = 1.0f;
float g_tempo_percent = 0.0f;
std::atomic<float> g_volume{1.0f};
float g_volume_step = 0.02f;

std::wstring g_device_name;
std::wstring g_downloads_path;
std::wstring g_midi_soundfont_path;
std::wstring g_recording_path;
std::wstring g_recording_template = L"%Y-%m-%d_%H-%M-%S";
std::wstring g_video_output = L"gpu";
std::wstring g_youtube_api_key;
std::wstring g_ytdlp_path;

// Kept in UTF-8; save_settings converts it to wide text and writes it as [General] Language after
// all the keys.
std::string g_language_setting;

// save_settings writes a Bool key with LoadRule::VideoMode through this getter, not through the
// key's own variable.
bool get_youtube_video_mode() { return g_youtube_video_mode; }
void set_youtube_video_mode(bool on) { g_youtube_video_mode = on; }
