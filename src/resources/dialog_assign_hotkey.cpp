// Assign Global Hotkey: the action, then the combination. Texts are the English keys.
#include "resources/dialog_assign_hotkey.h"

#include "platform/win32/win32.h"

namespace {

// Sizes and positions are in dialog units, which scale with the 8-point MS Shell Dlg font set
// through DS_SETFONT. The combo's height of 150 is the extent of its open list. A label's & moves
// focus to the next tab stop after it, so each label sits directly before its control.
const DialogTemplate kAssignHotkeyDialog{
    IDD_ASSIGN_HOTKEY, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 80,
    L"Assign Global Hotkey", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Action:", -1, WS_VISIBLE, 7, 9, 40, 10},
        {L"COMBOBOX", L"", IDC_HOTKEY_ACTION, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 50, 7, 163, 150},
        {L"STATIC", L"&Hotkey:", -1, WS_VISIBLE, 7, 29, 40, 10},
        {HOTKEY_CLASSW, L"", IDC_HOTKEY_KEY, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 50, 27, 163, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 109, 59, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 163, 59, 50, 14},
    }};

}  // namespace

// Registers the template by address; kAssignHotkeyDialog has static storage.
void register_assign_hotkey_dialog() { register_dialog_template(&kAssignHotkeyDialog); }
