// The process entry: the window layer starts and runs the program's wWinMain.
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_window.h"

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);

// Run by the loader before any library's start-up code: a close signal in those first
// tens of milliseconds then waits for main, instead of ending the program by its default
// effect with nothing saved. The libraries' loading comes first; the launcher a user
// starts has blocked the signals before it, and this holds them when the program is
// started by itself.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const g_block_at_load)(int, char**, char**) =
    [](int, char**, char**) { win32::block_console_signals(); };

int main(int argc, char** argv) {
  // A close signal during the start is kept for the program, which ends cleanly with it.
  win32::hold_console_signals();
  return win32_run_program(argc, argv, wWinMain);
}
