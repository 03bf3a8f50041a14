#include "audio/effect_commands.h"

#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "audio/spatial_audio.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int g_current_effect_param = PARAM_VOLUME;

namespace {

constexpr float kSemitone = 1.0594631f;

bool in_cycle(const EffectParamInfo& row) {
  if (row.group < 0) return row.id < 4 && g_stream_effect_enabled[row.id];
  if (row.group == GROUP_REVERB) {
    switch (g_reverb_algorithm) {
      case 1: return row.id >= PARAM_REVERB_MIX && row.id <= PARAM_REVERB_DAMP;
      case 2: return row.id >= PARAM_DX8_REVERB_TIME && row.id <= PARAM_DX8_REVERB_MIX;
      case 3: return row.id >= PARAM_I3DL2_ROOM && row.id <= PARAM_I3DL2_DENSITY;
      default: return false;
    }
  }
  return row.group < kEffectGroupCount && g_effect_group_enabled[row.group];
}

// The current parameter's row, made a member of the list first; null for an empty list.
const EffectParamInfo* resolve_current() {
  const std::vector<int> list = effect_cycle_list();
  if (list.empty()) return nullptr;
  if (std::find(list.begin(), list.end(), g_current_effect_param) == list.end()) g_current_effect_param = list.front();
  return find_effect_param_info(g_current_effect_param);
}

// Tempo and rate do not apply to a live stream.
bool refused_on_live(const EffectParamInfo& row) {
  if (!g_is_live || (row.id != PARAM_TEMPO && row.id != PARAM_RATE)) return false;
  speak_text(tr_utf8("Not available for live streams"), true);
  return true;
}

float upper_bound(const EffectParamInfo& row) {
  return row.id == PARAM_VOLUME ? max_volume() : row.max;
}

void set_and_announce(int id, float value) {
  // A 3D engine that cannot make the effects of the new mode stays silent; saying the
  // new mode would claim a change that did not happen.
  SpatialAudio* engine = id == PARAM_SPATIAL_MODE ? SpatialAudio::instance() : nullptr;
  const bool was_running = engine && engine->initialized();
  set_effect_param(id, value);
  if (was_running && !engine->initialized()) {
    speak_text(tr_utf8("3D mode change failed"), true);
    return;
  }
  announce_current_param();
}

// The value with the decimals it has, up to three; no trailing zeros.
std::string plain_number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::vector<int> effect_cycle_list() {
  std::vector<int> list;
  for (const EffectParamInfo& row : g_effect_param_table)
    if (in_cycle(row)) list.push_back(row.id);
  return list;
}

std::string effect_param_text(int id, float value) {
  const EffectParamInfo* row = find_effect_param_info(id);
  if (!row) return {};
  const double v = value;
  char text[64];
  switch (id) {
    case PARAM_VOLUME:
      std::snprintf(text, sizeof text, "%s %d%s", row->name, static_cast<int>(v * 100 + 0.5), row->unit);
      break;
    case PARAM_PITCH:
    case PARAM_EQ_BASS:
    case PARAM_EQ_MID:
    case PARAM_EQ_TREBLE:
      std::snprintf(text, sizeof text, "%s %+.0f%s", row->name, v, row->unit);
      break;
    case PARAM_RATE:
      std::snprintf(text, sizeof text, "%s %.2f%s", row->name, v, row->unit);
      break;
    case PARAM_SPATIAL_MODE:
      std::snprintf(text, sizeof text, "3D Mode: %s", v >= 0.5 ? "5.1 Surround" : "Binaural");
      break;
    case PARAM_SPATIAL_REAR_SPEAKER:
      std::snprintf(text, sizeof text, "3D Rear Speaker: %s", v >= 0.5 ? "On" : "Off");
      break;
    default:
      // Fractional parameters (HF ratio, decay, attack) keep their decimals.
      std::snprintf(text, sizeof text, "%s %s%s", row->name, plain_number(value).c_str(), row->unit);
      break;
  }
  return text;
}

void announce_current_param() {
  if (!g_speak_effect || !find_effect_param_info(g_current_effect_param)) return;
  speak_text(effect_param_text(g_current_effect_param, get_effect_param(g_current_effect_param)), true);
}

void select_adjacent_param(int direction) {
  const std::vector<int> list = effect_cycle_list();
  if (list.empty()) {
    speak_text(tr_utf8("No parameters available"), true);
    return;
  }
  const auto at = std::find(list.begin(), list.end(), g_current_effect_param);
  if (at == list.end()) {
    g_current_effect_param = list.front();
  } else {
    const long index = std::clamp<long>((at - list.begin()) + direction, 0, static_cast<long>(list.size()) - 1);
    g_current_effect_param = list[static_cast<size_t>(index)];
  }
  announce_current_param();
}

void step_current_param(int direction) {
  const EffectParamInfo* row = resolve_current();
  if (!row || refused_on_live(*row)) return;
  const float upper = upper_bound(*row);
  const float step = row->id == PARAM_VOLUME ? g_volume_step : row->step;
  const float present = get_effect_param(row->id);
  float value;
  if (row->id == PARAM_RATE && g_rate_step_mode == 1) {
    value = std::clamp(direction > 0 ? present * kSemitone : present / kSemitone, row->min, upper);
  } else {
    value = present + static_cast<float>(direction) * step;
    if (row->id == PARAM_SPATIAL_ROTATION) {
      const float span = row->max - row->min;
      while (value > row->max) value -= span;
      while (value < row->min) value += span;
    } else if (row->id == PARAM_SPATIAL_MODE || row->id == PARAM_SPATIAL_REAR_SPEAKER) {
      const float span = row->max - row->min + row->step;
      while (value > row->max) value -= span;
      while (value < row->min) value += span;
    } else {
      value = std::clamp(value, row->min, upper);
    }
  }
  set_and_announce(row->id, value);
}

void reset_current_param() {
  const EffectParamInfo* row = resolve_current();
  if (!row || refused_on_live(*row)) return;
  set_and_announce(row->id, row->default_value);
}

void set_current_param_to_min() {
  const EffectParamInfo* row = resolve_current();
  if (!row || refused_on_live(*row)) return;
  set_and_announce(row->id, row->min);
}

void set_current_param_to_max() {
  const EffectParamInfo* row = resolve_current();
  if (!row || refused_on_live(*row)) return;
  set_and_announce(row->id, upper_bound(*row));
}

void toggle_stream_param(int index) {
  if (index < 0 || index > 3) return;
  static const char* const kNames[4] = {"Volume", "Pitch", "Tempo", "Rate"};
  g_stream_effect_enabled[index] = !g_stream_effect_enabled[index];
  speak_text(std::string(kNames[index]) + (g_stream_effect_enabled[index] ? " enabled" : " disabled"), true);
}

void toggle_effect_group(int group) {
  if (group < 0 || group >= kEffectGroupCount) return;
  if (group == GROUP_REVERB) {
    static const char* const kAlgorithms[4] = {"Off", "Freeverb", "DX8 Reverb", "I3DL2 Reverb"};
    const int next = (g_reverb_algorithm + 1) % 4;
    set_reverb_algorithm(next);
    speak_text(std::string("Reverb: ") + kAlgorithms[next], true);
    return;
  }
  static const char* const kGroups[kEffectGroupCount] = {"",        "Echo",          "EQ",          "Compressor",
                                                         "Stereo Width", "Center Cancel", "Convolution", "3D Audio"};
  const bool on = !g_effect_group_enabled[group];
  set_effect_group_enabled(group, on);
  // A stage that could not be set up was switched back off after its error box, which
  // is what the user hears.
  if (on && !is_effect_group_enabled(group)) return;
  speak_text(std::string(kGroups[group]) + (on ? " enabled" : " disabled"), true);
}
