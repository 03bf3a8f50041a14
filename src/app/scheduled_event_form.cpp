// The Add/Edit Scheduled Event form: filled from the event or with the next hour, its
// checks in order, stored through the database.
#include "app/scheduler.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "data/database.h"
#include "data/schedule_times.h"
#include "platform/win32/win32.h"
#include "resources/dialog_scheduler.h"

#include <cstdint>
#include <ctime>
#include <string>

// The chooser matches these whatever the case of a name ("SONG.MP3" too).
const wchar_t g_schedule_file_filter[] =
    L"All Supported\0*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.wma;*.aac;*.opus;*.aiff;*.ape;*.wv;*.mid;*.midi\0"
    L"All Files (*.*)\0*.*\0";

namespace {

// A text's position in each array is the number stored in the event, e.g. source 0 is File and 1
// is Radio; the texts pass through tr only for display.
const char* const kActions[] = {"Playback", "Recording", "Both"};
const char* const kSources[] = {"File", "Radio"};
const char* const kRepeats[] = {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly"};
const char* const kStops[] = {"Both", "Playback only", "Recording only"};

// Adds each text translated, in array order, then selects entry 0, so every combo starts with its
// first entry chosen.
template <size_t N>
void fill(HWND dialog, int id, const char* const (&texts)[N]) {
  for (const char* text : texts) SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tr(text)));
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

// Gives CB_ERR (-1) when nothing is chosen.
int selection(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

// A stored index outside the list leaves the first entry chosen.
void choose(HWND dialog, int id, int index) {
  // CB_SETCURSEL returns CB_ERR for an index past the end or a negative one, e.g. repeat type 9
  // with six entries, and entry 0 is then chosen instead.
  if (SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR)
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

// Reads the whole text with room for its terminator, then cuts it to at most max_chars; a length
// of 0 or a failed read gives an empty string, and npos means no cut.
std::wstring text_of(HWND dialog, int id, size_t max_chars) {
  const HWND control = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

// Splits a Unix time into local calendar fields and gives the same SYSTEMTIME to both pickers; if
// localtime_r fails, they keep what they showed.
void show_time(HWND dialog, int64_t unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm local{};
  if (!localtime_r(&t, &local)) return;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(local.tm_year + 1900);
  st.wMonth = static_cast<WORD>(local.tm_mon + 1);
  st.wDay = static_cast<WORD>(local.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st.wHour = static_cast<WORD>(local.tm_hour);
  st.wMinute = static_cast<WORD>(local.tm_min);
  for (const int id : {IDC_EVENT_DATE, IDC_EVENT_TIME})
    SendDlgItemMessageW(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

// The picked day at the picked hour and minute, local time, its daylight-saving state
// found by the conversion.
int64_t picked_time(HWND dialog) {
  // The date comes from the date picker and the hour and minute from the time picker, with seconds
  // 0: a time picker at 14:30 gives tm_hour 14, tm_min 30.
  SYSTEMTIME day{}, clock{};
  SendDlgItemMessageW(dialog, IDC_EVENT_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
  SendDlgItemMessageW(dialog, IDC_EVENT_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&clock));
  std::tm local{};
  local.tm_year = day.wYear - 1900;
  local.tm_mon = day.wMonth - 1;
  local.tm_mday = day.wDay;
  local.tm_hour = clock.wHour;
  local.tm_min = clock.wMinute;
  local.tm_sec = 0;
  // tm_isdst -1 lets mktime decide whether daylight saving applies on the picked day.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

// Digits read as an unsigned number; no digits, or more minutes than the timer that
// ends the event can count, give 0 (no limit).
int duration_of(const std::wstring& text) {
  // Only leading digits count: "90 min" gives 90, "abc" gives 0. Checking after every digit stops
  // before the value can grow much past kLongestEventMinutes, so the uint64_t cannot overflow.
  uint64_t minutes = 0;
  bool digits = false;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    digits = true;
    minutes = minutes * 10 + static_cast<uint64_t>(c - L'0');
    if (minutes > static_cast<uint64_t>(kLongestEventMinutes)) return 0;
  }
  return digits ? static_cast<int>(minutes) : 0;
}

// The title is "Add Schedule" for both Add and Edit; focus goes to the field the warning is about.
void warn(HWND dialog, const char* text, int focus_id) {
  MessageBoxW(dialog, tr(text), tr("Add Schedule"), MB_ICONWARNING);
  SetFocus(GetDlgItem(dialog, focus_id));
}

// Loads the favourites from the database again; an id with no match gives an empty URL, which
// store_event then stores as the source path.
std::wstring favorite_url(int id) {
  for (const RadioFavorite& favorite : db_radio_favorites_load())
    if (favorite.id == id) return favorite.url;
  return {};
}

void init_form(HWND dialog) {
  fill(dialog, IDC_EVENT_ACTION, kActions);
  fill(dialog, IDC_EVENT_SOURCE, kSources);
  fill(dialog, IDC_EVENT_REPEAT, kRepeats);
  fill(dialog, IDC_EVENT_STOP, kStops);
  // Each station's database id is kept as its item data, so a pick maps back to an id rather than
  // a position.
  for (const RadioFavorite& favorite : db_radio_favorites_load()) {
    const LRESULT at = SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(favorite.name.c_str()));
    SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_SETITEMDATA, static_cast<WPARAM>(at), favorite.id);
  }
  // With no favourites there is no entry 0, nothing stays selected, and store_event then asks for
  // a station.
  SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_SETCURSEL, 0, 0);
  CheckDlgButton(dialog, IDC_EVENT_ENABLED, BST_CHECKED);
  SetDlgItemTextW(dialog, IDC_EVENT_DURATION, L"0");

  if (const ScheduledEvent* event = g_editing_event) {
    SetDlgItemTextW(dialog, IDC_EVENT_NAME, event->name.c_str());
    choose(dialog, IDC_EVENT_ACTION, event->action);
    choose(dialog, IDC_EVENT_SOURCE, event->source_type);
    // The station whose id matches is selected; if none matches, the first one stays chosen and
    // the file field is left empty.
    if (event->source_type == 1) {
      const int count = static_cast<int>(SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i)
        if (SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) ==
            event->radio_station_id)
          SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    } else {
      SetDlgItemTextW(dialog, IDC_EVENT_FILE, event->source_path.c_str());
    }
    show_time(dialog, event->scheduled_time);
    choose(dialog, IDC_EVENT_REPEAT, event->repeat_type);
    CheckDlgButton(dialog, IDC_EVENT_ENABLED, event->enabled ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_EVENT_DURATION, std::to_wstring(event->duration).c_str());
    choose(dialog, IDC_EVENT_STOP, event->stop_action);
  } else {
    // A new event defaults to one hour after db_now, with the file field filled from the playing
    // entry when g_current_index is within the playlist.
    show_time(dialog, db_now() + 3600);
    if (g_current_index >= 0 && static_cast<size_t>(g_current_index) < g_playlist.size())
      SetDlgItemTextW(dialog, IDC_EVENT_FILE, g_playlist[static_cast<size_t>(g_current_index)].c_str());
  }
  // Shows the file or station controls to match the chosen source before the dialog's texts are
  // translated.
  update_schedule_source_controls(dialog);
  translate_dialog(dialog);
  SetWindowTextW(dialog, tr(g_editing_event ? "Edit Scheduled Event" : "Add Scheduled Event"));
  SetFocus(GetDlgItem(dialog, IDC_EVENT_NAME));
}

bool store_event(HWND dialog) {
  const std::wstring name = text_of(dialog, IDC_EVENT_NAME, 255);
  // Checks run in order (name, then station or file), and the first failure warns and returns
  // false, which keeps the form open with what was entered.
  if (name.empty()) {
    warn(dialog, "Please enter a name.", IDC_EVENT_NAME);
    return false;
  }
  const int action = selection(dialog, IDC_EVENT_ACTION);
  const int source_type = selection(dialog, IDC_EVENT_SOURCE);
  std::wstring source_path;
  int station_id = 0;
  // Only selection 1 is Radio; File or no selection at all is handled as a file source.
  if (source_type == 1) {
    const int chosen = selection(dialog, IDC_EVENT_RADIO);
    if (chosen < 0) {
      warn(dialog, "Please select a radio station.", IDC_EVENT_RADIO);
      return false;
    }
    station_id = static_cast<int>(
        SendDlgItemMessageW(dialog, IDC_EVENT_RADIO, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
    // The station id is stored together with the station's URL as it is at this moment.
    source_path = favorite_url(station_id);
  } else {
    // Paths here run longer than the 259 characters of the old limit.
    source_path = text_of(dialog, IDC_EVENT_FILE, std::wstring::npos);
    if (source_path.empty()) {
      warn(dialog, "Please select a file.", IDC_EVENT_FILE);
      return false;
    }
  }
  // The picked time is stored as is, with no check against the current time.
  const int64_t time = picked_time(dialog);
  const int repeat_type = selection(dialog, IDC_EVENT_REPEAT);
  const bool enabled = IsDlgButtonChecked(dialog, IDC_EVENT_ENABLED) == BST_CHECKED;
  const int duration = duration_of(text_of(dialog, IDC_EVENT_DURATION, 64));
  const int stop_action = selection(dialog, IDC_EVENT_STOP);
  if (const ScheduledEvent* event = g_editing_event) {
    if (db_scheduled_event_update(event->id, name, action, source_type, source_path, station_id, time, repeat_type,
                                  enabled, duration, stop_action))
      return true;
    MessageBoxW(dialog, tr("Failed to update scheduled event."), tr("Edit Schedule"), MB_ICONERROR);
    return false;
  }
  // g_added_event_id takes the insert's return value, a negative one on failure included.
  g_added_event_id = db_scheduled_event_insert(name, action, source_type, source_path, station_id, time,
                                               repeat_type, enabled, duration, stop_action);
  if (g_added_event_id >= 0) return true;
  MessageBoxW(dialog, tr("Failed to add scheduled event."), tr("Add Schedule"), MB_ICONERROR);
  return false;
}

void browse(HWND dialog) {
  // The chooser opens at the field's current path; the 4096 nulls added behind it give room for
  // the chosen path, and nMaxFile is the whole buffer size.
  std::wstring file = text_of(dialog, IDC_EVENT_FILE, std::wstring::npos);
  file.resize(file.size() + 4096, L'\0');  // room for whatever is chosen
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = g_schedule_file_filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = tr("Select Audio File");
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameW(&ofn)) SetDlgItemTextW(dialog, IDC_EVENT_FILE, file.c_str());
}

}  // namespace

void update_schedule_source_controls(HWND dialog) {
  // Only selection 0 counts as File; Radio or no selection shows the station combo instead.
  const bool file = selection(dialog, IDC_EVENT_SOURCE) == 0;
  ShowWindow(GetDlgItem(dialog, IDC_EVENT_FILE), file ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_EVENT_BROWSE), file ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_EVENT_RADIO), file ? SW_HIDE : SW_SHOW);
}

INT_PTR CALLBACK scheduled_event_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    init_form(dialog);
    // Returning FALSE keeps the dialog manager from moving the focus init_form put on the name
    // field.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDC_EVENT_SOURCE:
      // Other combo notifications are left to the default handling; only a changed selection
      // updates the controls.
      if (HIWORD(wparam) != CBN_SELCHANGE) return FALSE;
      update_schedule_source_controls(dialog);
      return TRUE;
    case IDC_EVENT_BROWSE:
      browse(dialog);
      return TRUE;
    case IDOK:
      // The form closes only when the event was stored; a failed check or database error leaves it
      // open.
      if (store_event(dialog)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}
