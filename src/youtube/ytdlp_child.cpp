#include "youtube/ytdlp_child.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <cstring>

namespace {

// How often a run looks at its cancel flag while it waits.
constexpr DWORD kSliceMs = 50;

bool cancelled(const YtdlpChildLimits& limits) { return limits.cancel && limits.cancel->load() != 0; }

DWORD left_until(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0xFFFFFFFFu));
}

// Reads to the end of the output; false when the run is to be stopped first.
bool read_all(win32::ChildProcess* child, const YtdlpChildLimits& limits, ULONGLONG deadline, std::string& output) {
  char chunk[4096];
  for (;;) {
    if (cancelled(limits)) return false;
    const DWORD left = left_until(deadline);
    if (left == 0) return false;
    const int ready = win32::wait_child_output(child, std::min(left, kSliceMs));
    if (ready < 0) return false;
    if (ready == 0) continue;
    const long n = win32::read_child_output(child, chunk, sizeof chunk - 1);
    if (n <= 0) return true;
    chunk[n] = '\0';
    output.append(chunk, limits.cut_at_nul ? std::strlen(chunk) : static_cast<size_t>(n));
  }
}

// Waits for its end in slices, so that a cancel is seen; false when it did not end.
bool wait_end(win32::ChildProcess* child, const YtdlpChildLimits& limits, DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    const DWORD left = left_until(deadline);
    if (win32::wait_child_exit(child, std::min(left, kSliceMs))) return true;
    if (left <= kSliceMs || cancelled(limits) || win32::ui_wait_interrupted()) return false;
  }
}

}  // namespace

YtdlpChildRun run_ytdlp_child(const std::wstring& path, const std::vector<std::wstring>& arguments,
                              const YtdlpChildLimits& limits) {
  YtdlpChildRun run;
  const ULONGLONG deadline = GetTickCount64() + limits.total_ms;
  win32::ChildProcess* child = win32::start_child_process(path, arguments);
  if (!child) return run;
  run.started = true;
  if (read_all(child, limits, deadline, run.output)) {
    const DWORD wait = limits.kill_late ? std::min(limits.exit_wait_ms, left_until(deadline)) : limits.exit_wait_ms;
    run.ended = wait_end(child, limits, wait);
    if (run.ended) run.exit_code = win32::child_exit_code(child);
    // Its output is all in: one that runs on may be let go (the close ends it).
    run.killed = !run.ended && (limits.kill_late || cancelled(limits));
  } else {
    run.killed = true;
  }
  if (run.killed) win32::kill_child_process(child);
  win32::close_child_process(child);
  return run;
}
