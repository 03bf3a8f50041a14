#include "audio/effect_presets.h"

#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t kList[] = L"Presets";
// A damaged Count must not make every read walk billions of keys.
constexpr UINT kMaxListed = 10000;

const wchar_t* ini() { return g_ini_path.c_str(); }

// Count as the list holds it; a negative or absurd one is no list.
UINT listed_count() {
  const int count = ini_read_int(kList, L"Count", 0, g_ini_path);
  return count < 0 ? 0 : std::min(static_cast<UINT>(count), kMaxListed);
}

bool same_name(const std::wstring& a, const std::wstring& b) { return win32::fold_case(a) == win32::fold_case(b); }

std::wstring read_key(const std::wstring& section, const std::wstring& key, const wchar_t* fallback) {
  wchar_t buffer[64] = {};
  GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback, buffer, 64, ini());
  return buffer;
}

void write_key(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), ini());
}

std::wstring number(const wchar_t* format, double value) {
  wchar_t text[64];
  std::swprintf(text, 64, format, value);
  return text;
}

// atof of the text; a value that no float holds keeps `fallback`.
float finite_or(const std::wstring& text, float fallback) {
  const double value = std::wcstod(text.c_str(), nullptr);
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : fallback;
}

bool flag(const std::wstring& section, const std::wstring& key, bool current) {
  return ini_read_bool(section.c_str(), key.c_str(), current, g_ini_path);
}

}  // namespace

std::vector<std::wstring> list_effect_presets() {
  std::vector<std::wstring> names;
  const UINT count = listed_count();
  for (UINT i = 0; i < count; ++i) {
    wchar_t buffer[128] = {};
    GetPrivateProfileStringW(kList, (L"Name" + std::to_wstring(i)).c_str(), L"", buffer, 128, ini());
    const std::wstring name = buffer;
    if (name.empty()) continue;
    // The sections are found without regard to case, so the list is too.
    if (std::none_of(names.begin(), names.end(), [&](const std::wstring& n) { return same_name(n, name); }))
      names.push_back(name);
  }
  return names;
}

void write_preset_list(const std::vector<std::wstring>& names) {
  win32::begin_profile_batch(g_ini_path);
  const UINT old_count = listed_count();
  for (UINT i = 0; i < old_count; ++i) WritePrivateProfileStringW(kList, (L"Name" + std::to_wstring(i)).c_str(), nullptr, ini());
  write_key(kList, L"Count", std::to_wstring(names.size()));
  for (size_t i = 0; i < names.size(); ++i) write_key(kList, L"Name" + std::to_wstring(i), names[i]);
  win32::end_profile_batch(g_ini_path);
}

std::wstring preset_section_name(const std::wstring& name) { return L"Preset_" + name; }

bool save_effect_preset(const std::wstring& name) {
  if (name.empty()) return false;
  const std::wstring section = preset_section_name(name);
  win32::begin_profile_batch(g_ini_path);
  for (int i = 0; i < 4; ++i) write_key(section, L"StreamEnabled" + std::to_wstring(i), g_stream_effect_enabled[i] ? L"1" : L"0");
  write_key(section, L"Pitch", number(L"%.4f", g_pitch_semitones));
  write_key(section, L"Tempo", number(L"%.4f", g_tempo_percent));
  write_key(section, L"Rate", number(L"%.4f", g_rate_factor));
  write_key(section, L"ReverbAlgorithm", std::to_wstring(g_reverb_algorithm));
  for (int i = 0; i < kEffectGroupCount; ++i)
    write_key(section, L"DSPEnabled" + std::to_wstring(i), g_effect_group_enabled[i] ? L"1" : L"0");
  // Pitch, tempo and rate from their live values: the array may still hold start-up's.
  for (int id = 1; id < kEffectParamCount; ++id)
    write_key(section, L"Param" + std::to_wstring(id), number(L"%.6f", get_effect_param(id)));
  std::vector<std::wstring> names = list_effect_presets();
  if (std::none_of(names.begin(), names.end(), [&](const std::wstring& n) { return same_name(n, name); })) {
    names.push_back(name);
    write_preset_list(names);
  }
  win32::end_profile_batch(g_ini_path);
  return true;
}

bool load_effect_preset(const std::wstring& name) {
  if (name.empty()) return false;
  const std::wstring section = preset_section_name(name);
  if (read_key(section, L"Pitch", L"\x1").compare(L"\x1") == 0) return false;
  g_pitch_semitones = finite_or(read_key(section, L"Pitch", L"0"), 0.0f);
  g_tempo_percent = finite_or(read_key(section, L"Tempo", L"0"), 0.0f);
  g_rate_factor = finite_or(read_key(section, L"Rate", L"1"), 1.0f);
  for (int i = 0; i < 4; ++i)
    g_stream_effect_enabled[i] = flag(section, L"StreamEnabled" + std::to_wstring(i), g_stream_effect_enabled[i]);
  const int algorithm = ini_read_int(section.c_str(), L"ReverbAlgorithm", g_reverb_algorithm, g_ini_path);
  set_reverb_algorithm(std::clamp(algorithm, 0, 3));
  for (int i = 1; i < kEffectGroupCount; ++i)
    set_effect_group_enabled(i, flag(section, L"DSPEnabled" + std::to_wstring(i), g_effect_group_enabled[i]));
  // A missing key keeps the live value, for pitch, tempo and rate the ones read above.
  for (int id = 1; id < kEffectParamCount; ++id) {
    const std::wstring text = read_key(section, L"Param" + std::to_wstring(id), L"");
    const float current = get_effect_param(id);
    set_effect_param(id, text.empty() ? current : finite_or(text, current));
  }
  return true;
}

bool delete_effect_preset(const std::wstring& name) {
  if (name.empty()) return false;
  win32::begin_profile_batch(g_ini_path);
  WritePrivateProfileStringW(preset_section_name(name).c_str(), nullptr, nullptr, ini());
  std::vector<std::wstring> names = list_effect_presets();
  const size_t before = names.size();
  names.erase(std::remove_if(names.begin(), names.end(), [&](const std::wstring& n) { return same_name(n, name); }),
              names.end());
  const bool removed = names.size() != before;
  if (removed) write_preset_list(names);
  win32::end_profile_batch(g_ini_path);
  return removed;
}

std::wstring clean_preset_name(const std::wstring& typed) {
  const size_t first = typed.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  std::wstring name = typed.substr(first, typed.find_last_not_of(L" \t") - first + 1);
  for (wchar_t& c : name)
    if (c == L'\r' || c == L'\n' || c == L'=' || c == L'[' || c == L']') c = L'_';
  return name;
}
