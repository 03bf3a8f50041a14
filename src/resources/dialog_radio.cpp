// Internet Radio: a Favorites page and a Search page over one tab control, the program
// showing one page's controls at a time. Add Radio Station: a name and a URL. Texts are
// the English keys.
#include "resources/dialog_radio.h"

#include "platform/win32/win32.h"

namespace {

// Shared push-button style. The Internet Radio dialog's Close also uses it, so that dialog has no
// default button. In Add Radio Station only OK is the default.
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Used for both the Favorites list and the search results. LBS_NOTIFY lets the dialog hear
// selection changes and double-clicks on either one.
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
// Single-line edit with horizontal autoscroll. It is used for the query line and for the station
// name and URL, so long stream URLs are not cut off while typing.
constexpr DWORD kLine = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The two unseen labels name the favourites list and the query line for a screen reader,
// which finds no visible label beside them.
const DialogTemplate kRadioDialog{
    IDD_RADIO, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 350, 280, L"Internet Radio",
    L"MS Shell Dlg", 8,
    {
        {WC_TABCONTROLW, L"", IDC_RADIO_TABS, WS_VISIBLE | WS_TABSTOP, 7, 7, 336, 245},
        {L"STATIC", L"Favorites", -1, SS_NOPREFIX, 14, 18, 80, 10},
        {L"LISTBOX", L"", IDC_RADIO_FAVORITES, kList, 14, 28, 322, 195},
        {L"STATIC", L"Enter = play, Delete = remove, Escape = close", IDC_RADIO_FAVORITES_HINT, WS_VISIBLE, 14, 228, 200, 10},
        {L"BUTTON", L"&Add...", IDC_RADIO_ADD, kButton, 116, 226, 50, 14},
        {L"BUTTON", L"&Import...", IDC_RADIO_IMPORT, kButton, 170, 226, 50, 14},
        {L"BUTTON", L"&Export...", IDC_RADIO_EXPORT, kButton, 224, 226, 50, 14},
        {L"STATIC", L"&Source:", -1, WS_VISIBLE, 14, 30, 30, 10},
        {L"COMBOBOX", L"", IDC_RADIO_SOURCE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 47, 28, 90, 80},
        {L"STATIC", L"Search", -1, SS_NOPREFIX, 142, 18, 80, 10},
        {L"EDIT", L"", IDC_RADIO_QUERY, kLine, 142, 28, 140, 14},
        {L"BUTTON", L"&Search", IDC_RADIO_SEARCH, kButton, 286, 27, 50, 14},
        {L"STATIC", L"Co&untry:", IDC_RADIO_COUNTRY_LABEL, WS_VISIBLE, 14, 48, 36, 10},
        {L"COMBOBOX", L"", IDC_RADIO_COUNTRY, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
         54, 46, 150, 160},
        {L"STATIC", L"S&tations:", IDC_RADIO_STATIONS_LABEL, WS_VISIBLE, 14, 62, 80, 10},
        {L"LISTBOX", L"", IDC_RADIO_RESULTS, kList, 14, 74, 322, 149},
        {L"STATIC", L"Enter = play, Escape = close", IDC_RADIO_SEARCH_HINT, WS_VISIBLE, 14, 228, 150, 10},
        {L"BUTTON", L"Add to &Favorites", IDC_RADIO_ADD_RESULT, kButton, 230, 226, 70, 14},
        {L"BUTTON", L"Close", IDCANCEL, kButton, 286, 258, 50, 14},
    }};

// Fixed-size modal form with two label-and-edit pairs. Each label sits just before its edit in the
// list, so Alt+N and Alt+U put focus in the matching field. The example line uses SS_NOPREFIX, and
// OK is the default button, so Enter in either edit confirms.
const DialogTemplate kAddStationDialog{
    IDD_ADD_STATION, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 280, 90,
    L"Add Radio Station", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Station &name:", -1, WS_VISIBLE, 7, 12, 50, 10},
        {L"EDIT", L"", IDC_STATION_NAME, kLine, 60, 10, 213, 14},
        {L"STATIC", L"Stream &URL:", -1, WS_VISIBLE, 7, 32, 50, 10},
        {L"EDIT", L"", IDC_STATION_URL, kLine, 60, 30, 213, 14},
        {L"STATIC", L"(e.g., http://example.com:8000/radio.mp3)", -1, WS_VISIBLE | SS_NOPREFIX, 60, 48, 200, 10},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 169, 68, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, kButton, 223, 68, 50, 14},
    }};

}  // namespace

// Both templates have static storage, so the pointers handed over here stay valid for the
// program's lifetime.
void register_radio_dialogs() {
  register_dialog_template(&kRadioDialog);
  register_dialog_template(&kAddStationDialog);
}
