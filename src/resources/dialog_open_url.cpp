// Open URL: one edit line for a stream address. Texts are the English keys.
#include "resources/dialog_open_url.h"

#include "platform/win32/win32.h"

namespace {

const DialogTemplate kOpenUrlDialog{
    IDD_OPEN_URL, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 260, 62, L"Open URL",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Enter stream &URL (http/https):", -1, WS_VISIBLE, 7, 7, 246, 10},
        {L"EDIT", L"", IDC_OPEN_URL_EDIT, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 19, 246, 14},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 149, 41, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 203, 41, 50, 14},
    }};

}  // namespace

void register_open_url_dialog() { register_dialog_template(&kOpenUrlDialog); }
