// One run of yt-dlp as a child process, never longer than its limit: what it prints
// is read as it comes, and a run whose time is up, that is cancelled, or that a close
// signal calls the UI thread away from, is killed with all it started.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>
#include <vector>

struct YtdlpChildLimits {
  DWORD total_ms = 0;      // from the start to the end of its output
  DWORD exit_wait_ms = 0;  // then for its end, within what is left of total_ms when kill_late
  bool kill_late = false;  // one still running after the exit wait is killed, else let go
  bool cut_at_nul = false; // a NUL byte ends what is kept of its read
  const std::atomic<LONG>* cancel = nullptr;
};

struct YtdlpChildRun {
  bool started = false;
  bool ended = false;   // by itself, within the limits
  bool killed = false;  // its time was up, or the run was cancelled or called away
  int exit_code = -1;   // once ended
  std::string output;   // standard output and error together
};

YtdlpChildRun run_ytdlp_child(const std::wstring& path, const std::vector<std::wstring>& arguments,
                              const YtdlpChildLimits& limits);
