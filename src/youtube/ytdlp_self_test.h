// "Test YouTube playback": one box that says whether a working yt-dlp was found, its
// version, whether the video engine is there to fall back on, and where the log is.
#pragma once

void test_youtube_playback();
