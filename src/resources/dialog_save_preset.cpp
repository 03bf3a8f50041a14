// Save Effect Preset: one edit line for the name. Texts are the English keys.
#include "resources/dialog_save_preset.h"

#include "platform/win32/win32.h"

namespace {

// The label's &n mnemonic moves focus to the edit that follows it. OK is BS_DEFPUSHBUTTON, so
// pressing Enter while typing the name accepts it.
const DialogTemplate kSavePresetDialog{
    IDD_SAVE_PRESET, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 70,
    L"Save Effect Preset", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Preset &name:", -1, WS_VISIBLE, 7, 7, 206, 10},
        {L"EDIT", L"", IDC_SAVE_PRESET_NAME, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 19, 206, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 109, 49, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 163, 49, 50, 14},
    }};

}  // namespace

// The template is a static constant, so its address remains valid after this call.
void register_save_preset_dialog() { register_dialog_template(&kSavePresetDialog); }
