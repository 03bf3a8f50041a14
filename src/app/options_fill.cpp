// Filling the Options dialog from the settings. Combo items are in the interface's
// language; names of products and effects stay as they are.
#include "app/file_types.h"
#include "app/hotkeys.h"
#include "app/options_pages.h"
#include "audio/effect_params.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "resources/dialog_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The device item selected as the dialog opened, or -1 when none was. store_device compares
// against it, so only a change the user makes switches devices.
int g_options_device_item_at_open = -1;
// The file-type box as shown at opening; store_file_types acts only when the box differs from it.
bool g_options_register_types_at_open = false;

namespace {

void set_check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void set_number(HWND dialog, int id, long long value) {
  SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str());
}

// `format` is a key of the translation tables.
void add_numbered(HWND dialog, int id, const char* format, std::initializer_list<int> values) {
  // Each text is the translated format with the number put in, so "%d ms" with 500 gives "500 ms".
  // The item's data is the number itself.
  for (int value : values) {
    wchar_t text[32];
    std::swprintf(text, 32, tr(format), value);
    add_combo_item(dialog, id, text, value);
  }
}

// Each text is a key of the translation tables (a name alone is shown as it is).
void add_indexed(HWND dialog, int id, std::initializer_list<const char*> texts, int selected) {
  // Item data is the item's position, which store_index and the index settings read back as 0, 1,
  // 2 and so on. A `selected` outside the items, such as 7 for four formats, selects item 0.
  LPARAM index = 0;
  for (const char* text : texts) add_combo_item(dialog, id, tr(text), index++);
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, selected >= 0 && selected < index ? selected : 0, 0);
}

// Lists BASS devices from number 1 upward until BASS_GetDeviceInfo fails, skipping disabled and
// unnamed ones. Each item's data is the device number, so item position and device number part
// once a device is skipped.
void fill_devices(HWND dialog) {
  BASS_DEVICEINFO info{};
  int selected = -1;
  for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device) {
    if (!(info.flags & BASS_DEVICE_ENABLED) || !info.name) continue;
    add_combo_item(dialog, IDC_OPT_DEVICE, utf8_to_wide(info.name), static_cast<LPARAM>(device));
    const int item = static_cast<int>(SendDlgItemMessageW(dialog, IDC_OPT_DEVICE, CB_GETCOUNT, 0, 0)) - 1;
    // A device number selects its own item. With g_device_index at -1, the first device flagged as
    // default is selected, for example device 1 as item 0.
    if (static_cast<int32_t>(device) == g_device_index ||
        (g_device_index == -1 && (info.flags & BASS_DEVICE_DEFAULT) && selected < 0))
      selected = item;
  }
  // -1 clears the selection when no device matched, and that -1 is what gets remembered.
  SendDlgItemMessageW(dialog, IDC_OPT_DEVICE, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  g_options_device_item_at_open = selected;
}

void fill_playback(HWND dialog) {
  fill_devices(dialog);
  set_check(dialog, IDC_OPT_ALLOW_AMPLIFY, g_allow_amplify);
  set_check(dialog, IDC_OPT_REMEMBER_STATE, g_remember_state);
  // "Off" carries 0 minutes and is also the fallback selection below.
  add_combo_item(dialog, IDC_OPT_REMEMBER_POS, tr("Off"), 0);
  for (int minutes : {5, 10, 20, 30, 45, 60})
    add_combo_item(dialog, IDC_OPT_REMEMBER_POS, tr((std::to_string(minutes) + " minutes").c_str()), minutes);
  select_combo_value(dialog, IDC_OPT_REMEMBER_POS, g_remember_pos_minutes, 0);
  set_check(dialog, IDC_OPT_BRING_TO_FRONT, g_bring_to_front);
  set_check(dialog, IDC_OPT_LOAD_FOLDER, g_load_folder);
  set_check(dialog, IDC_OPT_MINIMIZE_TO_TRAY, g_minimize_to_tray);
  set_check(dialog, IDC_OPT_SHOW_TITLE, g_show_title_in_window);
  set_check(dialog, IDC_OPT_AUTO_ADVANCE, g_auto_advance.load(std::memory_order_relaxed));
  set_check(dialog, IDC_OPT_PLAYLIST_FOLLOW, g_playlist_follow);
  set_check(dialog, IDC_OPT_CHECK_UPDATES, g_check_for_updates);
  set_check(dialog, IDC_OPT_MULTIPLE_INSTANCES, g_allow_multiple_instances);
  // Types that could not be registered are not shown as registered; checking the box
  // tries again.
  g_options_register_types_at_open = g_register_file_types && !file_types_registration_failed();
  set_check(dialog, IDC_OPT_REGISTER_TYPES, g_options_register_types_at_open);
  // Shown unsigned, as it is read back.
  set_number(dialog, IDC_OPT_REWIND, static_cast<unsigned>(g_rewind_on_pause_ms));
  add_numbered(dialog, IDC_OPT_VOLUME_STEP, "%d%%", {1, 2, 5, 10, 15, 20, 25});
  // The setting is a fraction: 0.05 gives lround(5.0) = 5 and selects "5%". A value matching no
  // item, such as 0.03, falls back to the 2% item.
  select_combo_value(dialog, IDC_OPT_VOLUME_STEP, std::lround(g_volume_step * 100.0f), 2);
  // Each language by its own name, in every language.
  add_combo_item(dialog, IDC_OPT_LANGUAGE, L"English", 0);
  add_combo_item(dialog, IDC_OPT_LANGUAGE, L"Fran\u00e7ais", 1);
  // The item's position is the language, 0 English and 1 French, which store_language maps back to
  // "en" or "fr". Any setting other than "fr" shows English.
  SendDlgItemMessageW(dialog, IDC_OPT_LANGUAGE, CB_SETCURSEL, g_language_setting == "fr" ? 1 : 0, 0);
}

void fill_recording(HWND dialog) {
  // An empty folder becomes the user's Music folder in the setting itself, not only in the edit.
  // If the shell call fails, the setting stays empty.
  if (g_recording_path.empty()) {
    wchar_t music[4096] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, music) == S_OK) g_recording_path = music;
  }
  SetDlgItemTextW(dialog, IDC_OPT_RECORDING_PATH, g_recording_path.c_str());
  SetDlgItemTextW(dialog, IDC_OPT_RECORDING_TEMPLATE, g_recording_template.c_str());
  add_indexed(dialog, IDC_OPT_RECORDING_FORMAT, {"WAV (lossless)", "MP3", "OGG Vorbis", "FLAC (lossless)"},
              g_recording_format);
  add_numbered(dialog, IDC_OPT_RECORDING_BITRATE, "%d kbps", {128, 160, 192, 224, 256, 320});
  select_combo_value(dialog, IDC_OPT_RECORDING_BITRATE, g_recording_bitrate_kbps, 192);
  // Same rule that on_command applies when the format changes: bitrate matters only for MP3 (1)
  // and OGG Vorbis (2).
  EnableWindow(GetDlgItem(dialog, IDC_OPT_RECORDING_BITRATE), g_recording_format == 1 || g_recording_format == 2);
}

void fill_effects(HWND dialog) {
  const int flags[] = {IDC_OPT_EFFECT_VOLUME, IDC_OPT_EFFECT_PITCH, IDC_OPT_EFFECT_TEMPO, IDC_OPT_EFFECT_RATE};
  // The four boxes follow g_stream_effect_enabled's indices 0 to 3; store_effects reads them back
  // in the same order.
  for (int i = 0; i < 4; ++i) set_check(dialog, flags[i], g_stream_effect_enabled[i]);
  add_indexed(dialog, IDC_OPT_RATE_STEP, {"0.01x", "Semitone"}, g_rate_step_mode);
  add_indexed(dialog, IDC_OPT_REVERB, {"Off", "Freeverb (Musical)", "DX8 (DirectX)", "I3DL2 (Environmental)"},
              g_reverb_algorithm);
  const int groups[] = {IDC_OPT_ECHO, IDC_OPT_EQ, IDC_OPT_COMPRESSOR, IDC_OPT_STEREO_WIDTH, IDC_OPT_CENTER_CANCEL,
                        IDC_OPT_CONVOLUTION, IDC_OPT_SPATIAL};
  // `groups` needs one control per group, in order from GROUP_ECHO to GROUP_SPATIAL, because the
  // index is the group number minus GROUP_ECHO. store_effects uses the same table.
  for (int group = GROUP_ECHO; group <= GROUP_SPATIAL; ++group)
    set_check(dialog, groups[group - GROUP_ECHO], is_effect_group_enabled(group));
  // Only the file name is shown; the full path stays in g_convolution_ir_path.
  SetDlgItemTextW(dialog, IDC_OPT_IR_FILE, file_name_of(g_convolution_ir_path).c_str());
}

void set_frequency(HWND dialog, int id, float hz) {
  wchar_t text[64];
  // Shown in whole hertz, so 125.6 appears as "126", and OK with the box untouched stores 126.
  std::swprintf(text, 64, L"%.0f", static_cast<double>(hz));
  SetDlgItemTextW(dialog, id, text);
}

void fill_advanced(HWND dialog) {
  add_numbered(dialog, IDC_OPT_BUFFER, "%d ms", {100, 200, 300, 500, 1000, 2000});
  // A setting that is not one of the listed values shows the fallback item, so a 400 ms buffer
  // shows 500 ms, and OK then stores 500.
  select_combo_value(dialog, IDC_OPT_BUFFER, g_buffer_size_ms, 500);
  add_numbered(dialog, IDC_OPT_UPDATE_PERIOD, "%d ms", {5, 10, 20, 50, 100, 200});
  select_combo_value(dialog, IDC_OPT_UPDATE_PERIOD, g_update_period_ms, 100);
  add_indexed(dialog, IDC_OPT_TEMPO_ALGORITHM,
              {"SoundTouch (BASS_FX) - Fast, good for speech", "Speedy (Google) - Nonlinear speech speedup",
               "Signalsmith Stretch - High quality time/pitch"},
              g_tempo_algorithm_setting);
  set_frequency(dialog, IDC_OPT_EQ_BASS, g_eq_bass_freq);
  set_frequency(dialog, IDC_OPT_EQ_MID, g_eq_mid_freq);
  set_frequency(dialog, IDC_OPT_EQ_TREBLE, g_eq_treble_freq);
  set_check(dialog, IDC_OPT_LEGACY_VOLUME, g_legacy_volume.load(std::memory_order_relaxed));
  set_check(dialog, IDC_OPT_BATCH_DELAY, g_disable_batch_delay);
}

void fill_stretchers(HWND dialog) {
  set_check(dialog, IDC_OPT_ST_ANTI_ALIAS, g_soundtouch_anti_alias_filter);
  add_numbered(dialog, IDC_OPT_ST_AA_LENGTH, "%d", {8, 16, 32, 64, 128});
  // A length that is not a listed power of two shows 32.
  select_combo_value(dialog, IDC_OPT_ST_AA_LENGTH, g_soundtouch_aa_filter_length, 32);
  set_check(dialog, IDC_OPT_ST_QUICK, g_soundtouch_quick_algorithm);
  set_check(dialog, IDC_OPT_ST_PREVENT_CLICK, g_soundtouch_prevent_click);
  add_indexed(dialog, IDC_OPT_ST_ALGORITHM, {"Linear", "Cubic", "Shannon"}, g_soundtouch_algorithm);
  set_number(dialog, IDC_OPT_ST_SEQUENCE, g_soundtouch_sequence_ms);
  set_number(dialog, IDC_OPT_ST_SEEK_WINDOW, g_soundtouch_seek_window_ms);
  set_number(dialog, IDC_OPT_ST_OVERLAP, g_soundtouch_overlap_ms);
  set_check(dialog, IDC_OPT_SPEEDY_NONLINEAR, g_speedy_nonlinear_speedup);
  add_indexed(dialog, IDC_OPT_SS_PRESET, {"Default (higher quality)", "Cheaper (lower CPU)"}, g_signalsmith_preset);
  // Shown as a plain number; OK accepts only 0 to 20000 back.
  set_number(dialog, IDC_OPT_SS_TONALITY, g_signalsmith_tonality_limit);
}

}  // namespace

// The limits match the lengths store_options cuts texts to: 4096 for the folder and file paths,
// and 511 for the template and the API key.
void fill_options(HWND dialog) {
  // Whole Linux paths, not Windows' 259 characters.
  for (int id : {IDC_OPT_RECORDING_PATH, IDC_OPT_DOWNLOADS_PATH, IDC_OPT_SOUNDFONT})
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 4096, 0);
  for (int id : {IDC_OPT_RECORDING_TEMPLATE, IDC_OPT_API_KEY}) SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 511, 0);
  fill_playback(dialog);
  fill_recording(dialog);
  SetDlgItemTextW(dialog, IDC_OPT_DOWNLOADS_PATH, g_downloads_path.c_str());
  set_check(dialog, IDC_OPT_ORGANIZE_BY_FEED, g_organize_by_feed);
  set_check(dialog, IDC_OPT_SPEAK_TRACK, g_speak_track_change);
  set_check(dialog, IDC_OPT_SPEAK_VOLUME, g_speak_volume);
  set_check(dialog, IDC_OPT_SPEAK_EFFECT, g_speak_effect);
  const int seek_boxes[kSeekUnitCount] = {IDC_OPT_SEEK_1S,  IDC_OPT_SEEK_5S,  IDC_OPT_SEEK_10S, IDC_OPT_SEEK_30S,
                                          IDC_OPT_SEEK_1M,  IDC_OPT_SEEK_5M,  IDC_OPT_SEEK_10M, IDC_OPT_SEEK_30M,
                                          IDC_OPT_SEEK_1H,  IDC_OPT_SEEK_1T,  IDC_OPT_SEEK_5T,  IDC_OPT_SEEK_10T};
  for (int unit = 0; unit < kSeekUnitCount; ++unit) set_check(dialog, seek_boxes[unit], g_seek_unit_enabled[unit]);
  set_check(dialog, IDC_OPT_CHAPTER_SEEK, g_chapter_seek);
  set_check(dialog, IDC_OPT_HOTKEYS_ENABLED, g_hotkeys_enabled);
  // Opens with the first binding selected, or nothing selected when there are no bindings.
  refill_hotkey_list(dialog, 0);
  fill_effects(dialog);
  fill_advanced(dialog);
  SetDlgItemTextW(dialog, IDC_OPT_API_KEY, g_youtube_api_key.c_str());
  fill_stretchers(dialog);
  SetDlgItemTextW(dialog, IDC_OPT_SOUNDFONT, g_midi_soundfont_path.c_str());
  set_number(dialog, IDC_OPT_MAX_VOICES, g_midi_max_voices);
  set_check(dialog, IDC_OPT_SINC, g_midi_sinc_interp);
}

// Rebuilt from g_hotkey_bindings in order, so a list position equals a vector index, which
// selected_binding depends on. `select` is clamped into range, so 5 with three bindings selects 2,
// and an empty list has no selection.
void refill_hotkey_list(HWND dialog, int select) {
  const HWND list = GetDlgItem(dialog, IDC_OPT_HOTKEY_LIST);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const HotkeyBinding& binding : g_hotkey_bindings)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(hotkey_binding_line(binding).c_str()));
  const int count = static_cast<int>(g_hotkey_bindings.size());
  if (count > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::clamp(select, 0, count - 1)), 0);
}
