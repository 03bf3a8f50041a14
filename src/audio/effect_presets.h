// Named snapshots of the audio processing kept in the settings file: a [Presets] list
// and one "Preset_<name>" section each. Volume is never part of a preset.
#pragma once

#include <string>
#include <vector>

// The names in the order they were first saved; names equal but for case are one.
std::vector<std::wstring> list_effect_presets();
void write_preset_list(const std::vector<std::wstring>& names);
std::wstring preset_section_name(const std::wstring& name);
bool save_effect_preset(const std::wstring& name);
// False, with nothing changed, when the preset is missing.
bool load_effect_preset(const std::wstring& name);
bool delete_effect_preset(const std::wstring& name);
// What the save dialog makes of a typed name: blanks trimmed, line breaks, "=" and
// brackets replaced by "_".
std::wstring clean_preset_name(const std::wstring& typed);
