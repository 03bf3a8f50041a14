// The keyboard commands over the effect parameters: one parameter is current, the
// selection keys move between the selectable ones, the arrows step it, and the toggle
// keys take stream parameters in and out of the selection and switch effect groups.
#pragma once

#include <string>
#include <vector>

extern int g_current_effect_param;  // an id of the parameter table; Volume at start

// The ids that can be current now, in id order.
std::vector<int> effect_cycle_list();
// The spoken text for parameter `id` at value `value`; at most 63 bytes.
std::string effect_param_text(int id, float value);

void select_adjacent_param(int direction);
void step_current_param(int direction);
void reset_current_param();
void set_current_param_to_min();
void set_current_param_to_max();
void announce_current_param();
void toggle_stream_param(int index);
void toggle_effect_group(int group);
