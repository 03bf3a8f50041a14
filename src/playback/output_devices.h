// Output devices, chosen and remembered by name.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdint>
#include <string>

// The first enabled device with exactly this name; -1 for an empty name or none.
int32_t find_device_by_name(const std::wstring& name);
// A device's name; empty for 0 or less, or a number the library does not know.
std::wstring device_name(int32_t device);

// Restarts the engine on `device` (-1: the system default) and reopens the current
// entry where it was, playing or paused. On failure the default device is used and
// nothing is loaded.
bool switch_audio_device(int32_t device);
// The user's choice: switched, remembered, saved and said.
void select_audio_device(int32_t device);
// The popup menu of the devices, the one in use checked.
void show_device_menu(HWND owner);
