// [DSPEffects], [DSPParams] and [RecentFiles]. The effects chain and the recent-file
// list are not part of the program yet: the places that hand values to them are
// marked PENDING, and until then saving leaves these sections exactly as they were,
// so a user's effect settings and recent files are not lost.
#include "app/settings.h"

#include "app/settings_effects.h"
#include "app/settings_ini.h"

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
constexpr int kRecentFileCount = 10;

}  // namespace

void load_effect_settings() {
  for (int group = 0; group < 8; ++group) {
    const bool enabled = ini_read_int(L"DSPEffects", kEffectGroupKeys[group], 0, g_ini_path) != 0;
    // PENDING(effects): set_effect_group_enabled(group, enabled);
    (void)enabled;
  }
  const std::wstring impulse = ini_read_text(L"DSPEffects", L"ConvolutionIR", L"", g_ini_path);
  // PENDING(effects): g_convolution_ir_path = impulse; when it is not empty,
  // ConvolutionReverb::instance().load_ir(impulse) (a failed load is not reported).
  (void)impulse;
  for (int i = 0; i < int(sizeof(kEffectParamKeys) / sizeof(kEffectParamKeys[0])); ++i) {
    const int id = kFirstSavedParam + i;
    const std::wstring text = ini_read_text(L"DSPParams", kEffectParamKeys[i], L"", g_ini_path);
    // PENDING(effects): set_effect_param(id, text.empty() ? the table's default of id
    //                                        : parse_decimal(text));
    (void)id;
    (void)text;
  }
  // PENDING(recent files): g_recent_files.clear(), then every non-empty File0 .. File9
  // appended as it is.
  for (int i = 0; i < kRecentFileCount; ++i) {
    const std::wstring key = L"File" + format_int(i);
    const std::wstring path = ini_read_text(L"RecentFiles", key.c_str(), L"", g_ini_path);
    (void)path;
  }
}

void save_effect_settings() {
  // PENDING(effects): [DSPEffects] Reverb (on when g_reverb_algorithm != 0), Echo, EQ,
  // Compressor, StereoWidth, CenterCancel, Convolution from is_effect_group_enabled,
  // then ConvolutionIR (g_convolution_ir_path), then SpatialAudio, each "1" or "0";
  // [DSPParams] each key of kEffectParamKeys from get_effect_param(id) with
  // format_decimal(value, 2), DX8ReverbHFRatio with 3 decimals.
  // PENDING(recent files): WritePrivateProfileSectionW(L"RecentFiles", L"\0", ...),
  // then File0, File1 ... for at most kRecentFileCount entries of g_recent_files,
  // through ini_write_text.
}
