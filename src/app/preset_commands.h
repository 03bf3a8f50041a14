// The effect-preset popup menu (key P), its load and delete commands and the save dialog.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

constexpr int kLoadPresetFirst = 7000, kDeletePresetFirst = 7100, kSavePresetCommand = 7200;
constexpr int kPresetsInMenu = 100;

void show_preset_menu(HWND owner);
// 7000..7200; false for any other id.
bool on_preset_command(int id);
void show_save_preset_dialog();
INT_PTR CALLBACK save_preset_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
