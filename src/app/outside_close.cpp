#include "app/outside_close.h"

#include "app/main_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_owner_checks.h"

#include <cstdlib>

namespace {

DWORD g_ui_thread = 0;

// Once the window is gone nothing is left to close: the signal then has its default
// effect, so a process stuck after its end can still be ended.
BOOL WINAPI on_console_event(DWORD) { return request_main_window_close() ? TRUE : FALSE; }

// Runs inside exit(), before static objects go. Another thread's exit leaves the
// settings alone: the UI thread may be changing them.
void save_at_unexpected_exit() {
  if (GetCurrentThreadId() == g_ui_thread) save_settings_of_open_window();
}

}  // namespace

void install_outside_close() {
  SORVELIN_EXPECT_UI_THREAD();
  if (g_ui_thread) return;
  g_ui_thread = GetCurrentThreadId();
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(save_at_unexpected_exit);
}
