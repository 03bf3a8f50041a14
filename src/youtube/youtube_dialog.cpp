/*
 * Returns g_youtube_dialog, which starts out null.
 */
#include "youtube/youtube_dialog.h"

namespace {
HWND g_youtube_dialog = nullptr;
}

HWND youtube_dialog_window() { return g_youtube_dialog; }
