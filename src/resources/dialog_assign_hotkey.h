// The Assign Global Hotkey dialog's template.
#pragma once

#define IDD_ASSIGN_HOTKEY 600
#define IDC_HOTKEY_KEY 601
#define IDC_HOTKEY_ACTION 602

void register_assign_hotkey_dialog();
