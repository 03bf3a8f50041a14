// Playing a YouTube result: its best audio downloaded by yt-dlp into a temporary file
// and opened on the audio engine, or its watch page handed to the video engine. The
// play list is left as it is.
#pragma once

#include "youtube/youtube_text.h"

#include <string>

// True when something started.
bool play_youtube_result(const YouTubeResult& result);
// Downloads the audio; `path` is the file found (the first of .m4a .mp4 .aac .mp3
// .webm .opus). False for an id that is not a plain id, without yt-dlp, or when no file
// came.
bool ytdlp_download_audio(const YouTubeResult& result, std::wstring& path);
// The watch page of the result on the configured web host; false for an id that is not
// a plain id.
bool youtube_watch_url(const YouTubeResult& result, std::wstring& url);

// The folder of the temporary audio files ("Sorvelin" in the user's own temporary
// folder, which only the user may enter), with no trailing '/'; empty when the
// temporary folder cannot be had.
std::wstring youtube_temp_folder();
// Deletes the temporary audio files (yt-*.*) last written more than six hours ago.
void clean_youtube_temp();
// Cleans the temporary files and empties the search state.
void reset_youtube_state();
