// Bookmarks: a filter (the current file's or all), the list of bookmarks named by the
// line of keys before it, and Close. Texts are the English keys.
#include "resources/dialog_bookmarks.h"

#include "platform/win32/win32.h"

namespace {

const DialogTemplate kBookmarksDialog{
    IDD_BOOKMARKS, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 350, 250, L"Bookmarks",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Show:", -1, WS_VISIBLE, 7, 10, 25, 10},
        {L"COMBOBOX", L"", IDC_BOOKMARKS_FILTER, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 35, 8, 120, 60},
        {L"STATIC", L"Enter = jump, Delete = remove, Escape = close", -1, WS_VISIBLE, 165, 10, 178, 10},
        {L"LISTBOX", L"", IDC_BOOKMARKS_LIST, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 26,
         336, 198},
        {L"BUTTON", L"Close", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 293, 230, 50, 14},
    }};

}  // namespace

void register_bookmarks_dialog() { register_dialog_template(&kBookmarksDialog); }
