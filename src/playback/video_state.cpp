/*
 * Flags shared with the main window: video shown, and full screen.
 */
#include "playback/video_state.h"

bool g_video_shown = false;
bool g_fullscreen = false;
