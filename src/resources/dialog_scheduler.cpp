// Scheduler: the list of events. Add Scheduled Event: the form of one event, its file
// field and radio list lying in one place, one of them shown. Texts are the English keys.
#include "resources/dialog_scheduler.h"

#include "platform/win32/win32.h"

namespace {

// Push-button style for Add, Edit, Close and the form's Browse and Cancel. The form's OK spells
// out BS_DEFPUSHBUTTON instead so Enter confirms the event.
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Single-line edit. The Duration field adds ES_NUMBER so only digits can be typed, and 0 there
// means no limit, as its label says.
constexpr DWORD kLine = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// CBS_DROPDOWNLIST allows picking only, never typing. The template heights (60, 80, 120) include
// the dropped-down list area, so a choice list that grows may need a larger value to show all its
// items without scrolling.
constexpr DWORD kDropDown = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// Resizable list window. Its one label lists the keys for toggling and removing an event. There is
// no Remove button, so Delete on the list is the only way to remove one.
const DialogTemplate kSchedulerDialog{
    IDD_SCHEDULER, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 380, 280, L"Scheduler",
    L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"Scheduled events (Enter = toggle, Delete = remove, Escape = close):", -1, WS_VISIBLE, 7, 7, 280,
         10},
        {L"LISTBOX", L"", IDC_SCHEDULER_LIST, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 7, 20, 366,
         225},
        {L"BUTTON", L"&Add...", IDC_SCHEDULER_ADD, kButton, 7, 252, 50, 14},
        {L"BUTTON", L"&Edit...", IDC_SCHEDULER_EDIT, kButton, 61, 252, 50, 14},
        {L"BUTTON", L"Close", IDCANCEL, kButton, 323, 260, 50, 14},
    }};

// The File row (label, edit, Browse) and the Radio row (label, combo) share the same spot at y
// 70-72. Both are created visible, so one set has to be hidden at run time. The date picker uses
// the short date with a four-digit year, and the time picker uses DTS_TIMEFORMAT.
const DialogTemplate kScheduledEventDialog{
    IDD_SCHEDULED_EVENT, DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 190,
    L"Add Scheduled Event", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Name:", -1, WS_VISIBLE, 7, 12, 30, 10},
        {L"EDIT", L"", IDC_EVENT_NAME, kLine, 45, 10, 248, 14},
        {L"STATIC", L"&Action:", -1, WS_VISIBLE, 7, 32, 30, 10},
        {L"COMBOBOX", L"", IDC_EVENT_ACTION, kDropDown, 45, 30, 100, 60},
        {L"STATIC", L"&Source:", -1, WS_VISIBLE, 7, 52, 30, 10},
        {L"COMBOBOX", L"", IDC_EVENT_SOURCE, kDropDown, 45, 50, 80, 60},
        {L"STATIC", L"&File:", -1, WS_VISIBLE, 7, 72, 20, 10},
        {L"EDIT", L"", IDC_EVENT_FILE, kLine, 30, 70, 220, 14},
        {L"BUTTON", L"...", IDC_EVENT_BROWSE, kButton, 253, 70, 20, 14},
        {L"STATIC", L"Ra&dio:", -1, WS_VISIBLE, 7, 72, 25, 10},
        {L"COMBOBOX", L"", IDC_EVENT_RADIO, kDropDown, 35, 70, 238, 120},
        {L"STATIC", L"&Date:", -1, WS_VISIBLE, 7, 92, 25, 10},
        {DATETIMEPICK_CLASSW, L"", IDC_EVENT_DATE, WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATECENTURYFORMAT, 35, 90, 100,
         14},
        {L"STATIC", L"&Time:", -1, WS_VISIBLE, 145, 92, 25, 10},
        {DATETIMEPICK_CLASSW, L"", IDC_EVENT_TIME, WS_VISIBLE | WS_TABSTOP | DTS_TIMEFORMAT, 172, 90, 80, 14},
        {L"STATIC", L"&Repeat:", -1, WS_VISIBLE, 7, 112, 30, 10},
        {L"COMBOBOX", L"", IDC_EVENT_REPEAT, kDropDown, 45, 110, 100, 80},
        {L"STATIC", L"D&uration:", -1, WS_VISIBLE, 7, 132, 35, 10},
        {L"EDIT", L"", IDC_EVENT_DURATION, kLine | ES_NUMBER, 45, 130, 40, 14},
        {L"STATIC", L"minutes (0 = no limit)", -1, WS_VISIBLE, 90, 132, 80, 10},
        {L"STATIC", L"S&top:", -1, WS_VISIBLE, 175, 132, 25, 10},
        {L"COMBOBOX", L"", IDC_EVENT_STOP, kDropDown, 200, 130, 93, 60},
        {L"BUTTON", L"&Enabled", IDC_EVENT_ENABLED, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 152, 60, 10},
        {L"BUTTON", L"OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 189, 170, 50, 14},
        {L"BUTTON", L"Cancel", IDCANCEL, kButton, 243, 170, 50, 14},
    }};

}  // namespace

// Both templates are static constants, so the pointers passed here stay valid for the whole run.
void register_scheduler_dialogs() {
  register_dialog_template(&kSchedulerDialog);
  register_dialog_template(&kScheduledEventDialog);
}
