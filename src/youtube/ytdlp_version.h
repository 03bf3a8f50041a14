// yt-dlp's answer to --version, for the self-test and for trying a downloaded copy.
#pragma once

#include <string>

struct YtdlpVersionRun {
  bool started = false;
  bool ended = false;   // within the wait
  int exit_code = -1;   // once ended
  std::wstring version; // what it printed, without the line ends and blanks after it
};

// Runs `path --version` (no shell), reads all it prints, then waits at most
// g_ytdlp_version_wait_ms for it to end.
YtdlpVersionRun run_ytdlp_version(const std::wstring& path);

extern unsigned g_ytdlp_version_wait_ms;
