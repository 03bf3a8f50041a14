// The process entry: the window layer starts and runs the program's wWinMain.
#include "platform/win32/win32_window.h"

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);

int main(int argc, char** argv) { return win32_run_program(argc, argv, wWinMain); }
