/*
 * Runs `--version` through run_ytdlp_child and copies its start, end and exit code, keeping the
 * printed bytes as the version.
 */
#include "youtube/ytdlp_version.h"

#include "core/text_utils.h"
#include "youtube/ytdlp_child.h"

unsigned g_ytdlp_version_wait_ms = 10000;

YtdlpVersionRun run_ytdlp_version(const std::wstring& path, const std::atomic<LONG>* cancel) {
  YtdlpChildLimits limits;
  limits.total_ms = g_ytdlp_version_wait_ms;
  // The exit wait equals the total, so a slow child is killed at the same limit.
  limits.exit_wait_ms = g_ytdlp_version_wait_ms;
  limits.kill_late = true;  // a file that does not answer in time is no yt-dlp
  limits.cancel = cancel;
  const YtdlpChildRun child = run_ytdlp_child(path, {L"--version"}, limits);
  YtdlpVersionRun run;
  run.started = child.started;
  run.ended = child.ended;
  run.exit_code = child.exit_code;
  std::string bytes = child.output;
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' ')) bytes.pop_back();
  run.version = utf8_to_wide(bytes);
  return run;
}
