// The Save Effect Preset dialog's template.
#pragma once

#define IDD_SAVE_PRESET 915
#define IDC_SAVE_PRESET_NAME 916

void register_save_preset_dialog();
