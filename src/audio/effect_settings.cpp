// [DSPEffects], [DSPParams] and [RecentFiles].
#include "core/settings.h"

#include "audio/convolution_reverb.h"
#include "audio/effect_params.h"
#include "audio/effect_settings.h"
#include "audio/effects_chain.h"
#include "core/recent_files.h"
#include "core/settings_ini.h"

#include <algorithm>
#include <cfloat>
#include <cwctype>

namespace {

// Effect groups 0 to 7, in this order.
const wchar_t* const kEffectGroupKeys[] = {L"Reverb",      L"Echo",         L"EQ",
                                           L"Compressor",  L"StereoWidth",  L"CenterCancel",
                                           L"Convolution", L"SpatialAudio"};

// [DSPParams] keys of the effect parameters 4 to 37.
constexpr int kFirstSavedParam = 4;
const wchar_t* const kEffectParamKeys[] = {
    L"ReverbMix",      L"ReverbRoom",       L"ReverbDamp",      L"DX8ReverbTime",
    L"DX8ReverbHFRatio", L"DX8ReverbMix",   L"I3DL2Room",       L"I3DL2DecayTime",
    L"I3DL2Diffusion", L"I3DL2Density",     L"EchoDelay",       L"EchoFeedback",
    L"EchoMix",        L"EQPreamp",         L"EQBass",          L"EQMid",
    L"EQTreble",       L"CompThreshold",    L"CompRatio",       L"CompAttack",
    L"CompRelease",    L"CompGain",         L"StereoWidth",     L"CenterCancel",
    L"ConvolutionMix", L"ConvolutionGain",  L"SpatialBlend",    L"SpatialWidth",
    L"SpatialRotation", L"SpatialMode",     L"SpatialRearCenter", L"SpatialX",
    L"SpatialY",       L"SpatialZ"};
constexpr int kEffectParamKeyCount = int(sizeof(kEffectParamKeys) / sizeof(kEffectParamKeys[0]));

// "nan" (any case, signed or not) names no value.
bool names_nan(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  std::wstring word;
  for (; i < text.size() && word.size() < 3; ++i) word += wchar_t(std::towlower(text[i]));
  return word == L"nan";
}

// A stored value as the parameter takes it: empty or NaN gives the default; anything
// else the number the text starts with, infinities and numbers beyond float's range
// included, which set_effect_param clamps to the parameter's limits.
float stored_param_value(int id, const std::wstring& text) {
  if (text.empty() || names_nan(text)) return find_effect_param_info(id)->default_value;
  return float(std::clamp(parse_decimal(text), double(-FLT_MAX), double(FLT_MAX)));
}

}  // namespace

void load_effect_settings() {
  register_settings_saver(save_effect_settings);
  for (int group = 0; group < kEffectGroupCount; ++group)
    set_effect_group_enabled(group, ini_read_int(L"DSPEffects", kEffectGroupKeys[group], 0, g_ini_path) != 0);
  g_convolution_ir_path = ini_read_text(L"DSPEffects", L"ConvolutionIR", L"", g_ini_path);
  // A response that cannot be read is not reported at start.
  if (!g_convolution_ir_path.empty())
    if (ConvolutionReverb* reverb = ConvolutionReverb::instance()) reverb->load_ir(g_convolution_ir_path.c_str());
  for (int i = 0; i < kEffectParamKeyCount; ++i) {
    const int id = kFirstSavedParam + i;
    set_effect_param(id, stored_param_value(id, ini_read_text(L"DSPParams", kEffectParamKeys[i], L"", g_ini_path)));
  }
  load_recent_files();
}

void save_effect_settings() {
  for (int group = 0; group < GROUP_SPATIAL; ++group)
    ini_write_bool(L"DSPEffects", kEffectGroupKeys[group], is_effect_group_enabled(group), g_ini_path);
  ini_write_text(L"DSPEffects", L"ConvolutionIR", g_convolution_ir_path, g_ini_path);
  ini_write_bool(L"DSPEffects", kEffectGroupKeys[GROUP_SPATIAL], is_effect_group_enabled(GROUP_SPATIAL), g_ini_path);
  for (int i = 0; i < kEffectParamKeyCount; ++i) {
    const int id = kFirstSavedParam + i;
    ini_write_float(L"DSPParams", kEffectParamKeys[i], get_effect_param(id), id == PARAM_DX8_HF_RATIO ? 3 : 2,
                    g_ini_path);
  }
  save_recent_files();
}
