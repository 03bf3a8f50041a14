// The program's end, as the updater's threads see it: their waits and requests end
// as soon as the main window goes.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>

// Non-zero once the updater's threads should stop (a cancel flag for requests).
const std::atomic<LONG>& update_stop_flag();
// Waits `ms`; false when the stop came first.
bool wait_unless_updates_stop(DWORD ms);
// Called when the main window is destroyed.
void stop_update_threads();
// For tests that make a main window again.
void reset_update_threads();
