// What the Options dialog's parts share: filling the controls, storing them on OK.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// The combo items that carry a number: "%d ms", "%d kbps", "5 minutes" ...
void add_combo_item(HWND dialog, int id, const std::wstring& text, LPARAM value);
// The item whose number is `value`, else the one whose number is `otherwise`.
void select_combo_value(HWND dialog, int id, LPARAM value, LPARAM otherwise);
// The selected item's number; `fallback` when none is selected.
LPARAM selected_combo_value(HWND dialog, int id, LPARAM fallback);
int selected_combo_index(HWND dialog, int id);
bool is_checked(HWND dialog, int id);
std::wstring control_text(HWND dialog, int id);

// What the dialog showed as it opened: the device item (-1 for none) and the file-type box.
extern int g_options_device_item_at_open;
extern bool g_options_register_types_at_open;

// Every control from the settings (the recording folder's default is given to the
// setting first). Remembers what OK compares against.
void fill_options(HWND dialog);
// OK: every control back into its setting, in order, with what must happen at once,
// then the settings file is written.
void store_options(HWND dialog);
// The hot-key list of the Global Hotkeys page, `select` selected when it exists.
void refill_hotkey_list(HWND dialog, int select);
