// Playing one entry of the play list.
#pragma once

#include <string>

// Makes an entry current and opens it; with `play` false it is loaded paused. Failed
// entries are skipped to the next one, at most ten times.
void play_index(int index, bool play);
// Stores the resume position of the loaded current entry under its own path: before
// another entry opens and before the play list is replaced.
void save_left_entry_position();
// Opens one file (URLs go to open_media_url) on the engine that takes it.
bool open_media_file(const std::wstring& path);
// Opens a local file on the audio engine whatever its extension says (a sound track
// kept in a video container, as .webm or .mp4).
bool open_audio_file(const std::wstring& path);
// `quiet` keeps the error boxes away (the http/https refusal is always shown).
bool open_media_url(const std::wstring& url, bool quiet);
// What the current entry holds on the audio engine goes: end sync, effects, the played
// stream and the source (with its metadata sync when `drop_meta_sync`); handles become 0.
void release_audio_entry(bool drop_meta_sync);
// Hand an entry to the video engine.
bool open_video_file(const std::wstring& path);
bool open_video_url(const std::wstring& url);
bool is_url(const wchar_t* text);
bool is_video_extension(const std::wstring& path);
// Called by the audio library at the end of the played stream and when a stream title
// changes: they only post to the main window.
void on_end_sync();
void on_meta_sync();
