// OK of the Options dialog: each control back into its setting, in a fixed order, with
// what must take effect at once; numbers out of range (or beyond what their type holds)
// and texts without a number leave their setting as it was.
#include "app/file_types.h"
#include "app/options_pages.h"
#include "app/window_title.h"
#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/output_devices.h"
#include "playback/transport.h"
#include "resources/dialog_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <optional>

namespace {

// Leading blanks, a sign, then digits up to the first other character. Nothing when
// there is no digit or the number does not fit in an int.
std::optional<int> read_int(HWND dialog, int id) {
  // For example, " -42ms" skips the blank, reads the sign and then 4 and 2, stops at "m" and gives
  // -42. "abc" or "-" alone has no digit and gives nothing.
  const std::wstring text = control_text(dialog, id);
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
    value = value * 10 + (text[i] - L'0');
    // Stopping above INT_MAX + 1 keeps long digit runs from overflowing the long long while still
    // letting "-2147483648" through. "2147483648" passes here but fails the range check below.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> read_int_within(HWND dialog, int id, int low, int high) {
  const std::optional<int> value = read_int(dialog, id);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// A decimal number up to the first character that is not part of one.
std::optional<float> read_float_within(HWND dialog, int id, float low, float high) {
  // wcstod skips leading white space and stops at the first character it cannot use, so "250 Hz"
  // reads as 250.
  const std::wstring text = control_text(dialog, id);
  wchar_t* end = nullptr;
  errno = 0;
  const double value = std::wcstod(text.c_str(), &end);
  // No characters consumed means no number. ERANGE marks a value beyond double's range, and
  // isfinite rejects "inf" and "nan", which wcstod accepts. Both bounds are inclusive.
  if (end == text.c_str() || errno == ERANGE || !std::isfinite(value) || value < low || value > high)
    return std::nullopt;
  return static_cast<float>(value);
}

void store_int(HWND dialog, int id, int low, int high, int* setting) {
  // An unreadable or out-of-range value leaves *setting untouched.
  if (const auto value = read_int_within(dialog, id, low, high)) *setting = *value;
}

// `count` must equal the number of items the fill added. No selection (-1) or a larger index
// leaves the setting as it was.
void store_index(HWND dialog, int id, int count, int* setting) {
  const int index = selected_combo_index(dialog, id);
  if (index >= 0 && index < count) *setting = index;
}

// Cuts to the same length as the edit limit set in fill_options.
std::wstring text_up_to(HWND dialog, int id, size_t limit) {
  std::wstring text = control_text(dialog, id);
  if (text.size() > limit) text.resize(limit);
  return text;
}

// The lowest enabled unit, or `unchanged` when every unit is off.
int first_enabled_seek_unit_or(int unchanged) {
  for (int unit = 0; unit < kSeekUnitCount; ++unit)
    if (g_seek_unit_enabled[unit]) return unit;
  return unchanged;
}

void store_playback_boxes(HWND dialog) {
  g_remember_state = is_checked(dialog, IDC_OPT_REMEMBER_STATE);
  g_bring_to_front = is_checked(dialog, IDC_OPT_BRING_TO_FRONT);
  g_load_folder = is_checked(dialog, IDC_OPT_LOAD_FOLDER);
  g_minimize_to_tray = is_checked(dialog, IDC_OPT_MINIMIZE_TO_TRAY);
  g_show_title_in_window = is_checked(dialog, IDC_OPT_SHOW_TITLE);
  g_auto_advance.store(is_checked(dialog, IDC_OPT_AUTO_ADVANCE), std::memory_order_relaxed);
  g_playlist_follow = is_checked(dialog, IDC_OPT_PLAYLIST_FOLLOW);
  g_check_for_updates = is_checked(dialog, IDC_OPT_CHECK_UPDATES);
  g_allow_multiple_instances = is_checked(dialog, IDC_OPT_MULTIPLE_INSTANCES);
  // Runs after g_show_title_in_window is stored, so the title follows the new box.
  update_window_title();
  // Read as unsigned: what is negative as a signed number becomes 0.
  if (const auto rewind = read_int(dialog, IDC_OPT_REWIND)) g_rewind_on_pause_ms = std::max(*rewind, 0);
}

void store_device(HWND dialog) {
  // Only a device the user chose: the one shown at opening (the default device while
  // none is chosen) is no reason to restart the engine.
  const int item = selected_combo_index(dialog, IDC_OPT_DEVICE);
  // Opening with g_device_index at -1 selects the default device's item. Leaving it there returns
  // here, which keeps -1 rather than fixing that device's number.
  if (item < 0 || item == g_options_device_item_at_open) return;
  // The item's data is the BASS device number from fill_devices; the engine switches only when it
  // differs from the current device.
  const auto device = static_cast<int32_t>(selected_combo_value(dialog, IDC_OPT_DEVICE, -1));
  if (device != g_device_index) switch_audio_device(device);
}

void store_movement(HWND dialog) {
  const int boxes[kSeekUnitCount] = {IDC_OPT_SEEK_1S, IDC_OPT_SEEK_5S,  IDC_OPT_SEEK_10S, IDC_OPT_SEEK_30S,
                                     IDC_OPT_SEEK_1M, IDC_OPT_SEEK_5M,  IDC_OPT_SEEK_10M, IDC_OPT_SEEK_30M,
                                     IDC_OPT_SEEK_1H, IDC_OPT_SEEK_1T,  IDC_OPT_SEEK_5T,  IDC_OPT_SEEK_10T};
  for (int unit = 0; unit < kSeekUnitCount; ++unit) g_seek_unit_enabled[unit] = is_checked(dialog, boxes[unit]);
  g_chapter_seek = is_checked(dialog, IDC_OPT_CHAPTER_SEEK);
  // Only a current unit that is in range and has been turned off moves. For example, unit 2 with
  // its box cleared and unit 0 still on becomes 0.
  if (g_current_seek_unit >= 0 && g_current_seek_unit < kSeekUnitCount && !g_seek_unit_enabled[g_current_seek_unit])
    g_current_seek_unit = first_enabled_seek_unit_or(g_current_seek_unit);
}

void store_file_types(HWND dialog) {
  const bool on = is_checked(dialog, IDC_OPT_REGISTER_TYPES);
  // Registration is requested only when the box changed. Because a failed registration is shown
  // unchecked, checking the box again counts as a change and retries it.
  if (on != g_options_register_types_at_open) register_file_types_later(on);
  g_register_file_types = on;
}

void store_effects(HWND dialog) {
  const int flags[] = {IDC_OPT_EFFECT_VOLUME, IDC_OPT_EFFECT_PITCH, IDC_OPT_EFFECT_TEMPO, IDC_OPT_EFFECT_RATE};
  for (int i = 0; i < 4; ++i) g_stream_effect_enabled[i] = is_checked(dialog, flags[i]);
  store_index(dialog, IDC_OPT_RATE_STEP, 2, &g_rate_step_mode);
  // As unsigned, a negative index is huge and so counts as out of range. The current effect then
  // moves to the lowest enabled one, and stays put when all four are off.
  const unsigned current = static_cast<unsigned>(g_current_stream_effect);
  if (current > 3 || !g_stream_effect_enabled[current]) {
    for (int effect = 0; effect < 4; ++effect)
      if (g_stream_effect_enabled[effect]) {
        g_current_stream_effect = effect;
        break;
      }
  }
  // The same algorithm again would restart the reverb's tail for nothing.
  const int reverb = selected_combo_index(dialog, IDC_OPT_REVERB);
  if (reverb != g_reverb_algorithm) set_reverb_algorithm(reverb);
  const int groups[] = {IDC_OPT_ECHO, IDC_OPT_EQ, IDC_OPT_COMPRESSOR, IDC_OPT_STEREO_WIDTH, IDC_OPT_CENTER_CANCEL,
                        IDC_OPT_CONVOLUTION, IDC_OPT_SPATIAL};
  for (int group = GROUP_ECHO; group <= GROUP_SPATIAL; ++group)
    set_effect_group_enabled(group, is_checked(dialog, groups[group - GROUP_ECHO]));
}

void store_advanced(HWND dialog) {
  // The current value is the fallback, so it stays when nothing is selected. The buffer and the
  // update period both go to BASS at once.
  g_buffer_size_ms = static_cast<int>(selected_combo_value(dialog, IDC_OPT_BUFFER, g_buffer_size_ms));
  BASS_SetConfig(BASS_CONFIG_BUFFER, static_cast<DWORD>(g_buffer_size_ms));
  g_update_period_ms = static_cast<int>(selected_combo_value(dialog, IDC_OPT_UPDATE_PERIOD, g_update_period_ms));
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, static_cast<DWORD>(g_update_period_ms));
  store_index(dialog, IDC_OPT_TEMPO_ALGORITHM, 3, &g_tempo_algorithm_setting);
  // Unreadable or out-of-range frequencies keep the old value. Bass accepts 20 to 500 Hz, mid 200
  // to 5000 and treble 2000 to 20000.
  if (const auto hz = read_float_within(dialog, IDC_OPT_EQ_BASS, 20, 500)) g_eq_bass_freq = *hz;
  if (const auto hz = read_float_within(dialog, IDC_OPT_EQ_MID, 200, 5000)) g_eq_mid_freq = *hz;
  if (const auto hz = read_float_within(dialog, IDC_OPT_EQ_TREBLE, 2000, 20000)) g_eq_treble_freq = *hz;
  const bool legacy = is_checked(dialog, IDC_OPT_LEGACY_VOLUME);
  // Only a change acts, and only on an existing output stream. Turning legacy volume on applies
  // it; turning it off puts the stream's own volume back to 1 and reapplies the effects.
  if (legacy != g_legacy_volume.load(std::memory_order_relaxed)) {
    g_legacy_volume.store(legacy, std::memory_order_relaxed);
    if (g_output_stream) {
      if (legacy) {
        apply_legacy_volume();
      } else {
        BASS_ChannelSetAttribute(g_output_stream, BASS_ATTRIB_VOL, 1.0f);
        apply_effects();
      }
    }
  }
  g_disable_batch_delay = is_checked(dialog, IDC_OPT_BATCH_DELAY);
}

void store_recording(HWND dialog) {
  g_recording_path = text_up_to(dialog, IDC_OPT_RECORDING_PATH, 4096);
  g_recording_template = text_up_to(dialog, IDC_OPT_RECORDING_TEMPLATE, 511);
  store_index(dialog, IDC_OPT_RECORDING_FORMAT, 4, &g_recording_format);
  // The current bitrate is the fallback, so it is kept when nothing is selected.
  g_recording_bitrate_kbps =
      static_cast<int>(selected_combo_value(dialog, IDC_OPT_RECORDING_BITRATE, g_recording_bitrate_kbps));
}

void store_stretchers(HWND dialog) {
  g_soundtouch_anti_alias_filter = is_checked(dialog, IDC_OPT_ST_ANTI_ALIAS);
  g_soundtouch_quick_algorithm = is_checked(dialog, IDC_OPT_ST_QUICK);
  g_soundtouch_prevent_click = is_checked(dialog, IDC_OPT_ST_PREVENT_CLICK);
  // The fallback of 0 fails the 8 to 128 check, so with nothing selected the setting is kept.
  const auto aa_length = static_cast<int>(selected_combo_value(dialog, IDC_OPT_ST_AA_LENGTH, 0));
  if (aa_length >= 8 && aa_length <= 128) g_soundtouch_aa_filter_length = aa_length;
  store_int(dialog, IDC_OPT_ST_SEQUENCE, 0, 200, &g_soundtouch_sequence_ms);
  store_int(dialog, IDC_OPT_ST_SEEK_WINDOW, 0, 100, &g_soundtouch_seek_window_ms);
  store_int(dialog, IDC_OPT_ST_OVERLAP, 0, 50, &g_soundtouch_overlap_ms);
  store_index(dialog, IDC_OPT_ST_ALGORITHM, 3, &g_soundtouch_algorithm);
  g_speedy_nonlinear_speedup = is_checked(dialog, IDC_OPT_SPEEDY_NONLINEAR);
  store_index(dialog, IDC_OPT_SS_PRESET, 2, &g_signalsmith_preset);
  store_int(dialog, IDC_OPT_SS_TONALITY, 0, 20000, &g_signalsmith_tonality_limit);
}

void store_language(HWND dialog) {
  // Index 1 is French; any other index, including -1 for no selection, means English.
  const char* code = selected_combo_index(dialog, IDC_OPT_LANGUAGE) == 1 ? "fr" : "en";
  if (g_language_setting == code) return;
  g_language_setting = code;
  // The menu is translated straight away. The message below is already in the new language,
  // because set_language runs before it.
  set_language(code);
  const HWND main = g_main_window.load();
  if (HMENU menu = main ? GetMenu(main) : nullptr) {
    translate_menu(menu);
    DrawMenuBar(main);
  }
  MessageBoxW(dialog, tr("Language change will fully apply after restart."), L"Sorvelin", MB_ICONINFORMATION);
}

}  // namespace

// Stores each page in a fixed order and writes the settings file last, so the file holds every
// value set above.
void store_options(HWND dialog) {
  store_playback_boxes(dialog);
  g_downloads_path = text_up_to(dialog, IDC_OPT_DOWNLOADS_PATH, 4096);
  g_organize_by_feed = is_checked(dialog, IDC_OPT_ORGANIZE_BY_FEED);
  // Item data is a percentage, so the "5%" item stores 0.05; with nothing selected, 0.02 is
  // stored.
  g_volume_step = static_cast<float>(selected_combo_value(dialog, IDC_OPT_VOLUME_STEP, 2)) / 100.0f;
  g_remember_pos_minutes = static_cast<int>(selected_combo_value(dialog, IDC_OPT_REMEMBER_POS, 0));
  store_device(dialog);
  g_allow_amplify = is_checked(dialog, IDC_OPT_ALLOW_AMPLIFY);
  // Turning amplification off lowers a volume above 1.0 to exactly 1.0 at once.
  if (!g_allow_amplify && g_volume.load(std::memory_order_relaxed) > 1.0f) set_volume(1.0f);
  store_movement(dialog);
  store_file_types(dialog);
  store_effects(dialog);
  store_advanced(dialog);
  g_youtube_api_key = text_up_to(dialog, IDC_OPT_API_KEY, 511);
  store_recording(dialog);
  g_speak_track_change = is_checked(dialog, IDC_OPT_SPEAK_TRACK);
  g_speak_volume = is_checked(dialog, IDC_OPT_SPEAK_VOLUME);
  g_speak_effect = is_checked(dialog, IDC_OPT_SPEAK_EFFECT);
  store_stretchers(dialog);
  g_midi_soundfont_path = text_up_to(dialog, IDC_OPT_SOUNDFONT, 4096);
  // Voice counts outside 1 to 1000, or text without a number, keep the old value.
  store_int(dialog, IDC_OPT_MAX_VOICES, 1, 1000, &g_midi_max_voices);
  g_midi_sinc_interp = is_checked(dialog, IDC_OPT_SINC);
  store_language(dialog);
  save_settings();
}
