// Output devices, chosen and remembered by name.
#pragma once

#include <cstdint>
#include <string>

// The first enabled device with exactly this name; -1 for an empty name or none.
int32_t find_device_by_name(const std::wstring& name);
// A device's name; empty for 0 or less, or a number the library does not know.
std::wstring device_name(int32_t device);
