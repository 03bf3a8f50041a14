// The YouTube dialog's template. Texts are the English keys.
#include "resources/dialog_youtube.h"

#include "platform/win32/win32.h"

namespace {

// Resizable window. One edit takes either search words or a pasted URL. Close uses IDCANCEL, so
// Escape and the caption's close button give the same command as clicking it. Each label comes
// just before its control, so Alt+S and Alt+R move focus there.
const DialogTemplate kYouTubeDialog{
    IDD_YOUTUBE, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 350, 280, L"YouTube",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Search or paste URL:", -1, WS_VISIBLE, 7, 10, 100, 10},
        {L"EDIT", L"", IDC_YOUTUBE_QUERY, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 22, 336, 14},
        {L"STATIC", L"&Results:", -1, WS_VISIBLE, 7, 42, 50, 10},
        {L"LISTBOX", L"", IDC_YOUTUBE_RESULTS, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 54,
         336, 200},
        {L"BUTTON", L"&Load More", IDC_YOUTUBE_LOAD_MORE, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 260, 60, 14},
        {L"BUTTON", L"Close", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 293, 260, 50, 14},
    }};

}  // namespace

// The static template's address stays valid after registration.
void register_youtube_dialog() { register_dialog_template(&kYouTubeDialog); }
