// Podcasts: a Subscriptions page and a Search page over one tab control, the program
// showing one page's controls at a time. Add Podcast: a feed URL and, for feeds behind
// a login, a user name and a password. Texts are the English keys.
#include "resources/dialog_podcasts.h"

#include "platform/win32/win32.h"

namespace {

// Shared style of the ordinary push buttons in both templates. The Add Podcast OK button spells
// out its own flags with BS_DEFPUSHBUTTON instead, which makes it the default button that Enter
// presses, so do not switch it to kButton.
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Lists are bordered and scroll vertically. LBS_NOTIFY makes each list box report selection
// changes and double-clicks to the dialog. The Episodes list adds LBS_EXTENDEDSEL on top of this
// so several episodes can be selected at once.
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
// Single-line edit whose text scrolls sideways past the box's width. The Podcasts query line and
// all three Add Podcast fields use it. The password field adds ES_PASSWORD so typed characters are
// masked.
constexpr DWORD kLine = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The description box and the results list have no label of their own on screen:
// unseen ones name them for a screen reader.
const DialogTemplate kPodcastsDialog{
    IDD_PODCASTS, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 450, 300, L"Podcasts",
    L"MS Shell Dlg", 8,
    {
        {WC_TABCONTROLW, L"", IDC_PODCAST_TABS, WS_VISIBLE | WS_TABSTOP, 7, 7, 436, 265},
        {L"STATIC", L"&Subscriptions:", IDC_PODCAST_SUBSCRIPTIONS_LABEL, WS_VISIBLE, 14, 28, 55, 10},
        {L"LISTBOX", L"", IDC_PODCAST_SUBSCRIPTIONS, kList, 14, 40, 150, 200},
        {L"STATIC", L"&Episodes:", IDC_PODCAST_EPISODES_LABEL, WS_VISIBLE, 172, 28, 50, 10},
        {L"LISTBOX", L"", IDC_PODCAST_EPISODES, kList | LBS_EXTENDEDSEL, 172, 40, 264, 130},
        {L"STATIC", L"Description", IDC_PODCAST_DESCRIPTION_LABEL, SS_NOPREFIX, 172, 174, 60, 10},
        {L"EDIT", L"", IDC_PODCAST_DESCRIPTION,
         WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 172, 174, 264,
         66},
        {L"STATIC", L"Enter = load/play, Delete = unsubscribe, F5 = refresh, Escape = close",
         IDC_PODCAST_SUBSCRIPTIONS_HINT, WS_VISIBLE | SS_NOPREFIX, 14, 246, 230, 10},
        {L"BUTTON", L"&Download", IDC_PODCAST_DOWNLOAD, kButton, 172, 244, 50, 14},
        {L"BUTTON", L"Download &All", IDC_PODCAST_DOWNLOAD_ALL, kButton, 226, 244, 58, 14},
        {L"BUTTON", L"&Export OPML...", IDC_PODCAST_EXPORT, kButton, 288, 244, 60, 14},
        {L"BUTTON", L"&Refresh", IDC_PODCAST_REFRESH, kButton, 352, 244, 50, 14},
        {L"STATIC", L"&Search iTunes:", IDC_PODCAST_QUERY_LABEL, WS_VISIBLE, 14, 30, 55, 10},
        {L"EDIT", L"", IDC_PODCAST_QUERY, kLine, 72, 28, 290, 14},
        {L"BUTTON", L"&Search", IDC_PODCAST_SEARCH, kButton, 366, 27, 50, 14},
        {L"STATIC", L"&Results:", IDC_PODCAST_RESULTS_LABEL, 0, 14, 38, 60, 10},
        {L"LISTBOX", L"", IDC_PODCAST_RESULTS, kList, 14, 48, 402, 175},
        {L"STATIC", L"Enter = preview, Escape = close", IDC_PODCAST_SEARCH_HINT, WS_VISIBLE | SS_NOPREFIX, 14, 228,
         150, 10},
        {L"BUTTON", L"S&ubscribe", IDC_PODCAST_SUBSCRIBE, kButton, 168, 226, 55, 14},
        {L"BUTTON", L"&Import OPML...", IDC_PODCAST_IMPORT, kButton, 228, 226, 60, 14},
        {L"BUTTON", L"&Add URL...", IDC_PODCAST_ADD_URL, kButton, 293, 226, 55, 14},
        {L"BUTTON", L"Close", IDCANCEL, kButton, 386, 278, 50, 14},
    }};

// Fixed-size modal form: unlike Podcasts it has no WS_THICKFRAME. Each label comes right before
// its edit, so the label's mnemonic (Alt+U, Alt+U... Alt+P) moves focus to that edit. The two hint
// lines use SS_NOPREFIX so any '&' in them stays literal. Labels that are never addressed share
// the id -1.
const DialogTemplate kAddPodcastDialog{
    IDD_ADD_PODCAST, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 100,
    L"Add Podcast", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Feed &URL:", -1, WS_VISIBLE, 7, 12, 55, 10},
        {L"EDIT", L"", IDC_ADD_PODCAST_URL, kLine, 65, 10, 228, 14},
        {L"STATIC", L"(RSS feed URL, e.g., https://example.com/feed.xml)", -1, WS_VISIBLE | SS_NOPREFIX, 65, 28, 220,
         10},
        {L"STATIC", L"&Username:", -1, WS_VISIBLE, 7, 48, 55, 10},
        {L"EDIT", L"", IDC_ADD_PODCAST_USER, kLine, 65, 46, 100, 14},
        {L"STATIC", L"&Password:", -1, WS_VISIBLE, 172, 48, 40, 10},
        {L"EDIT", L"", IDC_ADD_PODCAST_PASSWORD, kLine | ES_PASSWORD, 215, 46, 78, 14},
        {L"STATIC", L"(Leave blank if feed doesn't require authentication)", -1, WS_VISIBLE | SS_NOPREFIX, 65, 64, 220,
         10},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 189, 80, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, kButton, 243, 80, 50, 14},
    }};

}  // namespace

// Both templates are namespace-scope constants with static storage, so the addresses passed here
// stay valid for the whole run.
void register_podcast_dialogs() {
  register_dialog_template(&kPodcastsDialog);
  register_dialog_template(&kAddPodcastDialog);
}
