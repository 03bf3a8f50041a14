// The process entry: the window layer starts and runs the program's wWinMain.
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_window.h"

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);

int main(int argc, char** argv) {
  // A close signal during the start is kept for the program, which ends cleanly with it.
  win32::hold_console_signals();
  return win32_run_program(argc, argv, wWinMain);
}
