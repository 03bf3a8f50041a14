// Playlist Manager: the play list in one list of many selections, a Save button and a
// line naming the keys. Texts are the English keys.
#include "resources/dialog_playlist_manager.h"

#include "platform/win32/win32.h"

namespace {

// The unseen label names the list for a screen reader, which finds no visible one.
const DialogTemplate kPlaylistManagerDialog{
    IDD_PLAYLIST_MANAGER, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 350, 250,
    L"Playlist Manager", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Playlist", -1, SS_NOPREFIX, 7, 7, 80, 10},
        {L"LISTBOX", L"", IDC_PLAYLIST_LIST,
         WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL, 7, 7, 336, 210},
        {L"BUTTON", L"&Save...", IDC_PLAYLIST_SAVE, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 223, 50, 14},
        {L"STATIC", L"Alt+Up/Down: Move  |  Delete: Remove  |  Enter: Play  |  Ctrl+V: Paste  |  Esc: Close",
         IDC_PLAYLIST_HELP, WS_VISIBLE | SS_NOPREFIX, 62, 225, 281, 10},
    }};

}  // namespace

void register_playlist_manager_dialog() { register_dialog_template(&kPlaylistManagerDialog); }
