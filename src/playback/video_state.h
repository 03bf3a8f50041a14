// What the video engine tells the main window: a video is shown, and full screen.
#pragma once

extern bool g_video_shown;
extern bool g_fullscreen;
