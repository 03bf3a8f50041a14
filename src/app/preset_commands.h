// The effect-preset popup menu (key P), its load and delete commands and the save dialog.
#pragma once

#include "ids/command_ids.h"
#include "platform/win32/win32_types.h"

#include <string>

constexpr int kPresetsInMenu = IDM_LOAD_PRESET_LAST - IDM_LOAD_PRESET_FIRST + 1;

void show_preset_menu(HWND owner);
// IDM_LOAD_PRESET_FIRST to IDM_SAVE_PRESET; false for any other id.
bool on_preset_command(int id);
void show_save_preset_dialog();
INT_PTR CALLBACK save_preset_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
