// The one way the YouTube client runs yt-dlp: straight from an argument vector, with
// its output and errors read from one pipe until it closes them.
#pragma once

#include <string>
#include <vector>

// How long the runner waits for yt-dlp to end once its output has closed; a process
// still running then is left running (the program's close ends it). Tests shorten it.
extern unsigned g_ytdlp_exit_wait_ms;
// How long a run may print before it is killed, with everything it started.
extern unsigned g_ytdlp_run_limit_ms;

// Whether g_ytdlp_path is set and names an existing file.
bool ytdlp_available();

// Everything yt-dlp printed (standard output and error together), as UTF-8 decoded up
// to the first NUL byte of each 4095-byte read. Empty when yt-dlp is missing, could not
// be started or printed nothing. Blocks until yt-dlp has closed its output, for
// g_ytdlp_run_limit_ms at most; on the UI thread a close signal ends the run at once.
std::wstring run_ytdlp(const std::vector<std::wstring>& arguments);

// The arguments joined by blanks, as trace lines show a command.
std::wstring ytdlp_command_text(const std::vector<std::wstring>& arguments);
