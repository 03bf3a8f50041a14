// The Scheduler dialog: the events in a list, Enter toggles, Delete removes, Add and
// Edit open the form.
#include "app/scheduler.h"

#include "app/asked_key.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "resources/dialog_scheduler.h"

// The events the list shows, in the order loaded: row i of the list is element i, and every
// position-based helper here relies on that.
std::vector<ScheduledEvent> g_scheduler_events;
// Set before the form opens: null when adding, the selected element when editing. edit_event
// clears it again once the form has closed.
ScheduledEvent* g_editing_event = nullptr;

namespace {

// The list's own window procedure, kept while scheduler_list_proc stands in for it and put back at
// WM_DESTROY.
WNDPROC g_scheduler_list_prev_proc = nullptr;

HWND list_of(HWND dialog) { return GetDlgItem(dialog, IDC_SCHEDULER_LIST); }

// LB_GETCURSEL gives -1 when nothing is selected. A row beyond the vector is also treated as no
// selection, so callers can index the vector without further checks.
int selected_position(HWND dialog) {
  const int selected = static_cast<int>(SendMessageW(list_of(dialog), LB_GETCURSEL, 0, 0));
  return selected >= 0 && selected < static_cast<int>(g_scheduler_events.size()) ? selected : -1;
}

// Clamps into the list: after the last of five events is deleted, position 4 becomes 3. A negative
// position selects the first row, and an empty list selects nothing.
void select_position(HWND dialog, int position) {
  const int count = static_cast<int>(g_scheduler_events.size());
  if (count == 0) return;
  if (position >= count) position = count - 1;
  SendMessageW(list_of(dialog), LB_SETCURSEL, static_cast<WPARAM>(position < 0 ? 0 : position), 0);
}

// The new state is spoken and the list reloaded only when the database write succeeds; a failed
// write leaves everything as it was and says nothing.
void toggle_selected(HWND dialog) {
  const int position = selected_position(dialog);
  if (position < 0) return;
  const ScheduledEvent& event = g_scheduler_events[static_cast<size_t>(position)];
  const bool enabled = !event.enabled;
  if (!db_scheduled_event_set_enabled(event.id, enabled)) return;
  speak_text(tr_utf8(enabled ? "Enabled" : "Disabled"));
  refresh_scheduler_list(dialog);
  select_position(dialog, position);
}

// After a delete the same position is selected again, which lands on the event that followed, or
// on the new last row when the last one was removed.
void delete_selected(HWND dialog) {
  const int position = selected_position(dialog);
  if (position < 0) return;
  if (!db_scheduled_event_delete(g_scheduler_events[static_cast<size_t>(position)].id)) return;
  speak_text(tr_utf8("Schedule removed"));
  refresh_scheduler_list(dialog);
  select_position(dialog, position);
}

// Runs the event form modally over the Scheduler dialog and returns its result; g_editing_event
// must be set before the call.
INT_PTR run_form(HWND dialog) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SCHEDULED_EVENT), dialog,
                         scheduled_event_dlg_proc, 0);
}

// The new event is selected, so that the list the focus comes back to has a current
// item; it is found by its id among the reloaded events.
void add_event(HWND dialog) {
  // Null tells the form this is a new event.
  g_editing_event = nullptr;
  // Kept as the fallback selection when the added id is not found among the reloaded events; a -1
  // here ends up as the first row.
  const int before = static_cast<int>(SendMessageW(list_of(dialog), LB_GETCURSEL, 0, 0));
  if (run_form(dialog) != IDOK) return;
  const int added = g_added_event_id;
  refresh_scheduler_list(dialog);
  int position = before;
  for (size_t i = 0; i < g_scheduler_events.size(); ++i)
    if (g_scheduler_events[i].id == added) position = static_cast<int>(i);
  select_position(dialog, position);
  speak_text(tr_utf8("Schedule added"));
}

void edit_event(HWND dialog) {
  const int position = selected_position(dialog);
  if (position < 0) {
    speak_text(tr_utf8("No schedule selected"));
    return;
  }
  // Points into the vector, which refresh_scheduler_list replaces, so it is cleared once the form
  // has returned and is not used after the reload.
  g_editing_event = &g_scheduler_events[static_cast<size_t>(position)];
  if (run_form(dialog) == IDOK) {
    refresh_scheduler_list(dialog);
    select_position(dialog, position);
    speak_text(tr_utf8("Schedule updated"));
  }
  g_editing_event = nullptr;
}

// Pixels, from the first size change on.
void lay_out(HWND dialog, int w, int h) {
  // The list keeps 7-pixel margins and leaves 60 pixels below it: for a client area of 400 by 300
  // it is 386 by 240. Add and Edit stay at the bottom left, Close at the bottom right.
  SetWindowPos(list_of(dialog), nullptr, 7, 20, w - 14, h - 60, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_SCHEDULER_ADD), nullptr, 7, h - 32, 50, 14, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDC_SCHEDULER_EDIT), nullptr, 64, h - 32, 50, 14, SWP_NOZORDER);
  SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, w - 64, h - 22, 50, 14, SWP_NOZORDER);
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace

// Read by add_event after the form returns IDOK, as the id of the event to select.
int g_added_event_id = -1;

// Redraw is off while the rows are replaced, and the list is repainted once at the end. The vector
// is reloaded here too, so the rows match it after every call.
void refresh_scheduler_list(HWND dialog) {
  const HWND list = list_of(dialog);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  g_scheduler_events = db_scheduled_events_load();
  for (const ScheduledEvent& event : g_scheduler_events)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(event.label.c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

LRESULT CALLBACK scheduler_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND dialog = GetParent(list);
  // Claims Enter, Esc and Delete so that the dialog manager does not turn Enter into the default
  // button or Esc into a close before the list sees them.
  if (message == WM_GETDLGCODE) {
    const WPARAM key = asked_key(lparam);
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_DELETE) return DLGC_WANTALLKEYS;
  } else if (message == WM_KEYDOWN) {
    switch (wparam) {
      case VK_RETURN:
        toggle_selected(dialog);
        return 0;
      case VK_DELETE:
        delete_selected(dialog);
        return 0;
      case VK_ESCAPE:
        // Esc goes through the same IDCANCEL command as the Close button.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
      default:
        break;
    }
  }
  // Every other message, arrows and typing included, is handled by the list's own procedure.
  return CallWindowProcW(g_scheduler_list_prev_proc, list, message, wparam, lparam);
}

INT_PTR CALLBACK scheduler_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const HWND list = list_of(dialog);
      // Subclassed before the first fill, so the keys work from the start.
      g_scheduler_list_prev_proc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(scheduler_list_proc)));
      refresh_scheduler_list(dialog);
      translate_dialog(dialog);
      SetFocus(list);
      select_position(dialog, 0);
      // FALSE keeps the focus set just above instead of the dialog manager's own choice.
      return FALSE;
    }
    case WM_SIZE:
      // Minimized sizes are skipped, since they would collapse the controls.
      if (wparam != SIZE_MINIMIZED) lay_out(dialog, LOWORD(lparam), HIWORD(lparam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // A floor on the window size keeps lay_out's widths and heights, such as h - 60 for the
      // list, from reaching zero or below.
      limits->ptMinTrackSize.x = 300;
      limits->ptMinTrackSize.y = 200;
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_SCHEDULER_LIST:
          // Only a double click toggles; other list notifications go back unhandled.
          if (HIWORD(wparam) != LBN_DBLCLK) return FALSE;
          toggle_selected(dialog);
          return TRUE;
        case IDC_SCHEDULER_ADD:
          add_event(dialog);
          return TRUE;
        case IDC_SCHEDULER_EDIT:
          edit_event(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY: {
      const HWND list = list_of(dialog);
      // The original procedure is put back before the list is destroyed, and the saved one is
      // cleared so the next opening stores it afresh.
      if (list && g_scheduler_list_prev_proc)
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_scheduler_list_prev_proc));
      g_scheduler_list_prev_proc = nullptr;
      return FALSE;
    }
    default:
      return FALSE;
  }
}

void show_scheduler_dialog() {
  // Modal and owned by the main window; returns once the dialog is closed.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SCHEDULER), g_main_window, scheduler_dlg_proc, 0);
}
