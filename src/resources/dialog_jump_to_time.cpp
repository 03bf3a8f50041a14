// Jump to Time: one edit line for a time. Texts are the English keys.
#include "resources/dialog_jump_to_time.h"

#include "platform/win32/win32.h"

namespace {

// The edit has no ES_NUMBER, because a time needs ':' as well as digits. Any characters can be
// typed, so whoever reads IDC_JUMP_TO_TIME_EDIT gets free text.
const DialogTemplate kJumpToTimeDialog{
    IDD_JUMP_TO_TIME, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 62, L"Jump to Time",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Enter &time (mm:ss or hh:mm:ss):", -1, WS_VISIBLE, 7, 7, 186, 10},
        {L"EDIT", L"", IDC_JUMP_TO_TIME_EDIT, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 19, 186, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 89, 41, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 143, 41, 50, 14},
    }};

}  // namespace

// Registers the template by address; kJumpToTimeDialog has static storage.
void register_jump_to_time_dialog() { register_dialog_template(&kJumpToTimeDialog); }
