// The owner checks (platform/posix/owner_checks.h) for what the window layer knows: the
// UI thread, and who holds a critical section.
#pragma once

#include "platform/posix/owner_checks.h"
#include "platform/win32/win32_threads.h"

namespace win32 {

// True on the thread that runs the message queue, and before any thread does.
bool ui_thread_or_none();
bool section_held(const CRITICAL_SECTION* section);

}  // namespace win32

// For what runs on the UI thread only.
#define SORVELIN_EXPECT_UI_THREAD() SORVELIN_EXPECT(::win32::ui_thread_or_none(), "runs on the UI thread only")
// For a function whose callers must have entered `section` (a CRITICAL_SECTION*).
#define SORVELIN_EXPECT_SECTION_HELD(section) \
  SORVELIN_EXPECT(::win32::section_held(section), "called with " #section " entered")
