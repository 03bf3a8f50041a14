// Saving writes every key back in its saved form; keys and sections that belong to
// other parts of the program, and lines nobody understands, stay as they are.
#include "core/settings.h"

#include "core/settings_ini.h"
#include "core/settings_keys.h"
#include "core/settings_secret.h"
#include "core/text_utils.h"
#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<void (*)()>& settings_savers() {
  static auto* savers = new std::vector<void (*)()>;  // never freed: saving may run at exit
  return *savers;
}

void save_key(const SettingKey& key) {
  switch (key.type) {
    case KeyType::Bool:
      ini_write_bool(key.section, key.key, key.rule == LoadRule::VideoMode ? get_youtube_video_mode() : setting_bool(key),
                     g_ini_path);
      break;
    case KeyType::Int:
      ini_write_int(key.section, key.key, setting_int(key), g_ini_path);
      break;
    case KeyType::Percent:
      ini_write_int(key.section, key.key, int(setting_float(key) * 100.0f + 0.5f), g_ini_path);
      break;
    case KeyType::Float:
      ini_write_float(key.section, key.key, setting_float(key), key.decimals, g_ini_path);
      break;
    case KeyType::Text: {
      const std::wstring& value = *std::get<std::wstring*>(key.variable);
      ini_write_text(key.section, key.key, key.rule == LoadRule::Secret ? api_key_stored_form(value) : value,
                     g_ini_path);
      break;
    }
  }
}

}  // namespace

bool save_settings(DWORD* error) {
  if (g_ini_path.empty()) resolve_ini_path();
  // One rewrite of the file for the whole save, not one per key.
  win32::begin_profile_batch(g_ini_path);
  for (size_t i = 0; i < kMainSettingKeyCount; ++i) save_key(kMainSettingKeys[i]);
  for (void (*saver)() : settings_savers()) saver();
  for (size_t i = 0; i < kLateSettingKeyCount; ++i) save_key(kLateSettingKeys[i]);
  ini_write_text(L"General", L"Language", utf8_to_wide(g_language_setting), g_ini_path);
  // The batch's end tells of any write of it that failed, and of the file's own.
  if (win32::end_profile_batch(g_ini_path)) return true;
  if (error) *error = GetLastError();
  return false;
}

void register_settings_saver(void (*saver)()) {
  std::vector<void (*)()>& savers = settings_savers();
  if (std::find(savers.begin(), savers.end(), saver) == savers.end()) savers.push_back(saver);
}
