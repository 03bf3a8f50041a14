/*
 * Runs yt-dlp from the configured path with fixed time limits and returns what it printed as wide
 * text.
 */
#include "youtube/ytdlp_runner.h"

#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32_files.h"
#include "youtube/ytdlp_child.h"

// Five minutes for the whole output, then up to 30 seconds for the process to exit.
unsigned g_ytdlp_exit_wait_ms = 30000;
unsigned g_ytdlp_run_limit_ms = 5u * 60 * 1000;

bool ytdlp_available() { return !g_ytdlp_path.empty() && PathFileExistsW(g_ytdlp_path.c_str()); }

std::wstring run_ytdlp(const std::vector<std::wstring>& arguments) {
  // Read afresh at every call: the updater may have replaced it.
  const std::wstring path = g_ytdlp_path;
  if (path.empty() || !PathFileExistsW(path.c_str())) return {};
  YtdlpChildLimits limits;
  limits.total_ms = g_ytdlp_run_limit_ms;
  limits.exit_wait_ms = g_ytdlp_exit_wait_ms;
  limits.cut_at_nul = true;
  // A failed start and a run with no output both give an empty string; the exit code is not passed
  // on.
  return utf8_to_wide(run_ytdlp_child(path, arguments, limits).output);
}

std::wstring ytdlp_command_text(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) text += L' ';
    text += argument;
  }
  return text;
}
