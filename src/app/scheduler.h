// The scheduler: running the due events once a minute, ending the last one that has a
// duration, and its two dialogs (the list and the Add/Edit form).
#pragma once

#include "data/db_records.h"
#include "platform/win32/win32_window.h"

#include <cstdint>
#include <vector>

// The stop action of the last event started with a duration, read when timer 403 fires:
// 0 stop playback and recording, 1 playback, 2 recording.
extern int32_t g_pending_stop_action;
// Set while a record-only event keeps the output muted.
extern bool g_record_only_muted;

// Timer 402: the due events wait their turn, each once, in time order.
void scheduler_tick();
// Timer 404: the next waiting event starts; the one after it at the next turn.
void run_next_scheduled_event();
// Events are waiting their turn.
bool scheduled_events_waiting();
// The window ends: the events still waiting stay due for the next start.
void stop_scheduled_events();
// Timer 403, after the main window killed it.
void end_scheduled_event();

// The list of dialog 870, position i is element i.
extern std::vector<ScheduledEvent> g_scheduler_events;
// The event the form edits, null while it adds one.
extern ScheduledEvent* g_editing_event;
// The id the form's last Add stored.
extern int g_added_event_id;

// The form's file chooser filter, "name\0patterns\0 ... \0\0".
extern const wchar_t g_schedule_file_filter[];

void show_scheduler_dialog();
void refresh_scheduler_list(HWND dialog);
void update_schedule_source_controls(HWND dialog);
INT_PTR CALLBACK scheduler_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK scheduler_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK scheduled_event_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
