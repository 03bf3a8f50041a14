// yt-dlp's answer to --version, for the self-test and for trying a downloaded copy.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>

struct YtdlpVersionRun {
  bool started = false;
  bool ended = false;   // within the wait
  int exit_code = -1;   // once ended
  std::wstring version; // what it printed, without the line ends and blanks after it
};

// Runs `path --version` (no shell) and reads all it prints until it ends, for
// g_ytdlp_version_wait_ms at most: then, or once `cancel` is set, or on the UI thread
// when a close signal comes, it is killed with everything it started.
YtdlpVersionRun run_ytdlp_version(const std::wstring& path, const std::atomic<LONG>* cancel = nullptr);

extern unsigned g_ytdlp_version_wait_ms;
