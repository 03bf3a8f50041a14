// The program's entry and its command line.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);
// The arguments after the program's name, paths made absolute (URLs kept as they are).
std::vector<std::wstring> command_line_arguments();
std::wstring absolute_path(const std::wstring& argument);
// Appends the existing files of the command line to the play list, a play-list file's
// entries in its place; of a long play list its first entries, the rest joining once the
// window is up.
void load_command_line_files(const std::vector<std::wstring>& files);
// What the message loop does with one message: the YouTube dialog's messages and keys
// typed in it go through the dialog and never the main accelerators; everything else
// through the accelerators first.
void dispatch_loop_message(MSG& msg, HWND window, HACCEL accelerators);
