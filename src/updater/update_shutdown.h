// The program's end, as the updater's threads see it: their waits and requests end
// as soon as the main window goes, and the window waits for them to be gone.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>

// Non-zero once the updater's threads should stop (a cancel flag for requests).
const std::atomic<LONG>& update_stop_flag();
// Waits `ms`; false when the stop came first.
bool wait_unless_updates_stop(DWORD ms);
// Each updater thread is counted from just before it is made (by its maker) to its
// last act (by itself; by its maker when it could not be made).
void update_thread_starting();
void update_thread_ended();
// Called when the main window is destroyed: tells the threads to stop and waits at
// most `ms` for the last of them; true when none is left.
bool stop_update_threads(DWORD ms);
// For tests that make a main window again.
void reset_update_threads();
