/*
 * Checks the configured yt-dlp in two stages, each ending in its own message box on the main
 * window. A missing or unset path lists the search places. A copy that cannot be started, or
 * prints no version, gives an error. Otherwise the box shows the version, whether the video engine
 * is available and the log's path. The version run blocks the calling thread for up to
 * g_ytdlp_version_wait_ms.
 */
#include "youtube/ytdlp_self_test.h"

#include "core/localisation.h"
#include "core/log.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "playback/libmpv_loader.h"
#include "platform/win32/win32.h"
#include "youtube/ytdlp_update.h"
#include "youtube/ytdlp_version.h"

#include <string>

namespace {

// The places the settings load looks in, in its order.
std::wstring search_places() {
  const std::wstring folder = executable_folder();
  std::wstring text;
  for (const std::wstring& place : {local_app_dir() + L"yt-dlp", folder + L"lib/yt-dlp", folder + L"yt-dlp"})
    text += L"  - " + place + L"\n";
  // PATH comes last and gets no trailing newline, so the box text ends on it.
  return text + L"  - " + tr("system PATH");
}

}  // namespace

void test_youtube_playback() {
  const wchar_t* caption = tr("Test YouTube playback");
  const std::wstring path = g_ytdlp_path;
  // An unset path and a path to a missing file both get the same not-found box.
  if (path.empty() || !PathFileExistsW(path.c_str())) {
    const std::wstring text = std::wstring(tr("yt-dlp not found.\n\nSorvelin looks for it in:\n")) + search_places();
    MessageBoxW(g_main_window, text.c_str(), caption, MB_OK | MB_ICONWARNING);
    return;
  }
  // No cancel flag is passed: only the wait limit or a close signal cuts this run short.
  const YtdlpVersionRun run = run_ytdlp_version(path);
  // The exit code is not consulted; a run that started but printed only blanks counts as failed.
  if (!run.started || run.version.empty()) {
    const std::wstring text = std::wstring(tr("yt-dlp is present but failed to run.\n\nPath: ")) + path;
    MessageBoxW(g_main_window, text.c_str(), caption, MB_OK | MB_ICONERROR);
    return;
  }
  const std::wstring log = g_log_open ? g_log_path : log_path();  // where it is written, or will be
  const std::wstring text = std::wstring(tr("yt-dlp is working.\n\nPath: ")) + path + L"\n" + tr("Version: ") +
                            run.version + L"\n\n" + tr("libmpv (for video / fallback): ") +
                            tr(video_engine_available() ? "available" : "not available") + L"\n\n" +
                            tr("If a YouTube video still fails, check the log file at:\n") + log;
  MessageBoxW(g_main_window, text.c_str(), caption, MB_OK | MB_ICONINFORMATION);
}
