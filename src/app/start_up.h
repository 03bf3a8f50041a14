// The program's entry and its command line.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);
// The arguments after the program's name, paths made absolute (URLs kept as they are).
std::vector<std::wstring> command_line_arguments();
std::wstring absolute_path(const std::wstring& argument);
// Appends the command line's existing files to the play list.
void load_command_line_files();
