// Turning play-list files, folders and the clipboard into play-list entries.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lower case, with the dot: the only files folder scans and the paste take.
extern const std::array<const wchar_t*, 17> g_scan_extensions;

// The text from the last '.' of the whole path to its end; empty without a '.'.
std::wstring extension_of(const std::wstring& path);
// `ext` (any case) is one of the scan extensions.
bool is_scan_extension(const std::wstring& ext);
// An .m3u, .m3u8 or .pls file, by its extension in any case.
bool is_playlist_file(const std::wstring& path);
// `folder` and `name` with one separator between them.
std::wstring path_in_folder(const std::wstring& folder, const std::wstring& name);

// How much of a play list is read: the reading stops after the line that makes `limit`
// entries (a folder line gives all its files), or before the next line once `stop` is set.
struct PlaylistReading {
  size_t limit = SIZE_MAX;
  const std::atomic<bool>* stop = nullptr;
};

// A .pls file through read_pls_playlist, anything else with a '.' as M3U; an
// unreadable file gives an empty list.
std::vector<std::wstring> load_playlist_file(const std::wstring& path, const PlaylistReading& reading = {});
std::vector<std::wstring> read_m3u_playlist(const std::wstring& path, const PlaylistReading& reading = {});
std::vector<std::wstring> read_pls_playlist(const std::wstring& path, const PlaylistReading& reading = {});

// Appends the audio files below `folder`, depth first in the listing's order; links
// are neither followed nor listed. The first call passes depth 0.
void scan_folder_recursive(const std::wstring& folder, std::vector<std::wstring>& out, int32_t depth);
// Replaces `out` with the audio files next to `path` and returns the index of `path`
// among them (0 when it is not one of them).
int32_t list_folder_for_file(const std::wstring& path, std::vector<std::wstring>& out);

// Files, folders and URL lines on the clipboard, as entries in clipboard order.
std::vector<std::wstring> paste_from_clipboard();
