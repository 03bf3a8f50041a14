// A note one run leaves for the next start to tell (a save that failed at a close nobody
// saw, an update the script could not put in place): a small file, read only when it is
// one, so that whatever else lies in its place never holds or repeats the start.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A regular file lies at `path` (a link is not followed). Anything else there is logged.
bool start_note_waits(const std::wstring& path);
// The note's first lines (at most `most_lines`, of its first 4 KiB), the note removed so
// that it is told once; nothing when no regular file lies there.
std::optional<std::vector<std::string>> take_start_note(const std::wstring& path, size_t most_lines);
