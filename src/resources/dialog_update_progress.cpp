// Downloading Update: a progress bar named by the label above it, the status line and
// Cancel. Texts are the English keys.
#include "resources/dialog_update_progress.h"

#include "platform/win32/win32.h"

namespace {

const DialogTemplate kUpdateProgressDialog{
    IDD_UPDATE_PROGRESS, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 250, 70,
    L"Downloading Update", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Download progress:", -1, WS_VISIBLE, 14, 8, 222, 10},
        {PROGRESS_CLASSW, L"", IDC_UPDATE_PROGRESS_BAR, WS_VISIBLE | WS_BORDER, 14, 20, 222, 14},
        {L"STATIC", L"Preparing download...", IDC_UPDATE_STATUS, WS_VISIBLE, 14, 40, 222, 10},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 52, 50, 14},
    }};

}  // namespace

void register_update_progress_dialog() { register_dialog_template(&kUpdateProgressDialog); }
