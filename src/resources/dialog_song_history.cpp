// Song History: the stream titles heard, each with its time in a column, named by the
// line above them; Copy, Clear and Close (the default button). Texts are the English keys.
#include "resources/dialog_song_history.h"

#include "platform/win32/win32.h"

namespace {

constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogTemplate kSongHistoryDialog{
    IDD_SONG_HISTORY, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 400, 260,
    L"Song History", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Recent songs captured from stream metadata (Ctrl+C to copy):", -1, WS_VISIBLE | SS_NOPREFIX, 7,
         8, 320, 10},
        {L"LISTBOX", L"", IDC_SONG_HISTORY_LIST,
         WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_USETABSTOPS, 7, 22, 386, 210},
        {L"BUTTON", L"&Copy", IDC_SONG_HISTORY_COPY, kButton, 7, 238, 50, 14},
        {L"BUTTON", L"C&lear", IDC_SONG_HISTORY_CLEAR, kButton, 62, 238, 50, 14},
        {L"BUTTON", L"Close", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 343, 238, 50, 14},
    }};

}  // namespace

void register_song_history_dialog() { register_dialog_template(&kSongHistoryDialog); }
