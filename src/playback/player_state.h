// The player's run-time state that every part of the program reads.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

// The play list: file paths and URLs; the current entry is g_playlist[g_current_index].
extern std::vector<std::wstring> g_playlist;
extern int g_current_index;  // -1 when none

// The played stream and the decoding stream behind it (0 when none).
extern DWORD g_output_stream;
extern DWORD g_source_stream;
