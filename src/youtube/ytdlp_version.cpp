#include "youtube/ytdlp_version.h"

#include "core/text_utils.h"
#include "platform/win32/win32_process.h"

unsigned g_ytdlp_version_wait_ms = 10000;

YtdlpVersionRun run_ytdlp_version(const std::wstring& path) {
  YtdlpVersionRun run;
  win32::ChildProcess* child = win32::start_child_process(path, {L"--version"});
  if (!child) return run;
  run.started = true;
  std::string bytes;
  char chunk[256];
  for (;;) {
    const long n = win32::read_child_output(child, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  run.ended = win32::wait_child_exit(child, g_ytdlp_version_wait_ms);
  run.exit_code = win32::child_exit_code(child);
  win32::close_child_process(child);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' ')) bytes.pop_back();
  run.version = utf8_to_wide(bytes);
  return run;
}
