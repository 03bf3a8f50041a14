// Loading the settings at start-up: every key in table order with its rule, then the
// yt-dlp search and the interface language.
#include "core/settings.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings_ini.h"
#include "core/settings_keys.h"
#include "core/settings_secret.h"
#include "core/settings_services.h"
#include "core/text_utils.h"
#include "platform/win32/win32_profile.h"

#include <algorithm>

namespace {

int first_enabled_seek_unit() {
  for (int unit = 0; unit < kSeekUnitCount; ++unit)
    if (g_seek_unit_enabled[unit]) return unit;
  return 1;
}

void load_int(const SettingKey& key) {
  int value = ini_read_int(key.section, key.key, key.int_default, g_ini_path);
  switch (key.rule) {
    case LoadRule::Clamp:
      value = std::clamp(value, int(key.low), int(key.high));
      break;
    case LoadRule::OutsideToDefault:
      if (value < key.low || value > key.high) value = key.int_default;
      break;
    case LoadRule::NegativeToZero:
      value = std::max(value, 0);
      break;
    case LoadRule::SeekUnit:
      // The chapter unit (12) depends on the file playing, so it is never restored.
      if (value < 0 || value >= kSeekUnitCount || !g_seek_unit_enabled[value])
        value = first_enabled_seek_unit();
      break;
    default:
      break;
  }
  set_setting_int(key, value);
}

void load_percent(const SettingKey& key) {
  const float value = float(ini_read_int(key.section, key.key, key.int_default, g_ini_path)) / 100.0f;
  const float high = key.rule == LoadRule::Volume ? max_volume() : float(key.high);
  set_setting_float(key, std::clamp(value, float(key.low), high));
}

void load_float(const SettingKey& key) {
  const float value = ini_read_float(key.section, key.key, key.text_default, g_ini_path);
  set_setting_float(key, key.rule == LoadRule::Clamp ? std::clamp(value, float(key.low), float(key.high)) : value);
}

void load_text(const SettingKey& key, std::wstring* variable) {
  if (key.rule == LoadRule::Discard) return;
  const std::wstring value = ini_read_text(key.section, key.key, key.text_default, g_ini_path);
  switch (key.rule) {
    case LoadRule::Secret:
      *variable = api_key_from_stored(value);
      break;
    case LoadRule::DeviceName:
      *variable = value;
      g_device_index = -1;  // found by name when the engine starts
      break;
    default:
      *variable = value;
      break;
  }
}

void load_key(const SettingKey& key) {
  switch (key.type) {
    case KeyType::Bool:
      if (key.rule == LoadRule::VideoMode)
        set_youtube_video_mode(ini_read_bool(key.section, key.key, key.int_default != 0, g_ini_path));
      else
        set_setting_bool(key, ini_read_bool(key.section, key.key, key.int_default != 0, g_ini_path));
      break;
    case KeyType::Int:
      load_int(key);
      break;
    case KeyType::Percent:
      load_percent(key);
      break;
    case KeyType::Float:
      load_float(key);
      break;
    case KeyType::Text:
      load_text(key, std::get<std::wstring*>(key.variable));
      break;
  }
}

// Only after RateStepMode, which the table reads after CurrentEffect.
void check_current_stream_effect() {
  const unsigned current = unsigned(g_current_stream_effect);
  if (current <= 3 && g_stream_effect_enabled[current]) return;
  g_current_stream_effect = 0;
  for (int effect = 0; effect < 4; ++effect) {
    if (g_stream_effect_enabled[effect]) {
      g_current_stream_effect = effect;
      break;
    }
  }
}

// Cut to whole characters of at most `bytes` bytes.
std::string utf8_prefix(const std::wstring& text, size_t bytes) {
  std::string result;
  for (wchar_t c : text) {
    const std::string one = wide_to_utf8(std::wstring(1, c));
    if (result.size() + one.size() > bytes) break;
    result += one;
  }
  return result;
}

void load_language() {
  std::wstring code = ini_read_text(L"General", L"Language", L"", g_ini_path);
  if (code.size() > 7) code.resize(7);
  g_language_setting = code.empty() ? std::string(default_language()) : utf8_prefix(code, 8);
  set_language(g_language_setting.c_str());
}

}  // namespace

void load_settings() {
  resolve_ini_path();
  load_resolved_settings();
}

void load_resolved_settings() {
  win32::remove_stale_profile_temporaries(g_ini_path);
  for (size_t i = 0; i < kMainSettingKeyCount; ++i) load_key(kMainSettingKeys[i]);
  check_current_stream_effect();
  for (size_t i = 0; i < kLateSettingKeyCount; ++i) load_key(kLateSettingKeys[i]);
  load_service_settings();
  g_ytdlp_path = find_ytdlp();
  load_language();
}
