/*
 * Defines the shared play list, current index and stream handles, all empty at start.
 */
#include "playback/player_state.h"

std::vector<std::wstring> g_playlist;
int g_current_index = -1;
DWORD g_output_stream = 0;
DWORD g_source_stream = 0;
