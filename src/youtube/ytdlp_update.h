// The program's own copy of yt-dlp, kept at the latest release without asking: a
// thread 5 s after start reads the latest release's tag, and when it differs from the
// one installed last, or the copy is missing, downloads the release's Linux file into
// the program's data folder. Downloaded code is run, so it comes over https only,
// complete, and is tried with --version before it replaces anything. Nothing is said or
// shown, but for a file that came whole and does not run: that is said once, and its tag
// is not fetched again. Every failure leaves the copy as it was.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <mutex>
#include <string>

// What the thread waits before its first request (ms).
extern unsigned g_ytdlp_update_delay_ms;

// Starts the thread; `window` (the main window) is told of a new copy by
// WM_YTDLP_UPDATED. Once per start; a second call while it runs does nothing.
void start_ytdlp_update(HWND window);
// Ends the thread, waiting `ms` at most: a wait or a transfer under way stops at once,
// no ".new" file stays; a copy it installed becomes `g_ytdlp_path` here at the latest.
// A thread stuck past the wait (a file system that hangs) is left to the process's end,
// its part removed here. Called on the UI thread when the main window goes; safe when it
// never started.
void stop_ytdlp_update(DWORD ms);
// WM_YTDLP_UPDATED on the UI thread: the new copy becomes `g_ytdlp_path`.
void on_ytdlp_updated();
// WM_YTDLP_REFUSED on the UI thread: the downloaded file did not run, and is said so.
void on_ytdlp_refused();

// The program's data folder ($XDG_DATA_HOME/Sorvelin/), made when missing, with its
// trailing '/'.
std::wstring local_app_dir();
// The release's file for this machine: the self-contained build for x86-64 or ARM64,
// else the zipapp that runs on the system's python3.
const wchar_t* ytdlp_asset_name();

// The value of `"key" : "value"` (blanks around the colon allowed; escapes not read);
// empty without the key or a closing quote.
std::string json_quick_string(const std::string& json, const std::string& key);

enum class YtdlpUpdateOutcome {
  no_release,      // no record, or no tag in it
  up_to_date,      // same tag and the copy there: nothing fetched
  download_failed, // nothing changed
  refused,         // it came whole but failed --version: the copy as it was, the tag noted
  refused_before,  // the latest tag is the one noted as refused: nothing fetched
  installed,
  cancelled,
};

// What a run reads of the settings, taken on the UI thread before the thread starts.
struct YtdlpUpdatePlaces {
  std::wstring ini_path;
  std::wstring api_base, web_base;  // [Services] GitHubApi and GitHubWeb
};
YtdlpUpdatePlaces ytdlp_update_places();

// The part file a download is writing, known to another thread: whoever takes it out
// of here removes it.
struct YtdlpPart {
  std::mutex lock;
  std::wstring path;  // empty while there is none
};
// Removes the part `part` notes, if any; the note is empty afterwards.
void remove_noted_part(YtdlpPart& part);

// One check and, when needed, one download, on the calling thread. On `installed` the
// new copy's path is in `new_path`, its tag is stored as [YouTube] YtdlpVersion and
// YtdlpRefused goes; on `refused` the tag is stored as YtdlpRefused.
// The part being written is noted in `part` when given.
YtdlpUpdateOutcome update_ytdlp_once(const YtdlpUpdatePlaces& places, const std::atomic<LONG>& cancel,
                                     std::wstring& new_path, YtdlpPart* part = nullptr);

enum class YtdlpDownloadResult {
  replaced,  // the new file is at `target`
  failed,    // no whole file came, or it could not be put in place
  refused,   // it came whole and did not answer --version in time with success
};

// An https GET of `url` whose whole body replaces `target`, following at most
// `redirects_left` redirects, each to https only. The body goes to target + ".new",
// which must be complete (status 200, the Content-Length when sent, not empty) and run
// `--version` with success; then it is renamed over `target`. Otherwise it is removed,
// unless another thread took it out of `part` (when given) and removed it first.
YtdlpDownloadResult ytdlp_download(const std::wstring& url, const std::wstring& target, int redirects_left,
                    const std::atomic<LONG>& cancel, YtdlpPart* part = nullptr);

// Removes the parts beside `target` ("<target>.new", "<target>.<n>.new") that a run
// killed during its download left, once they have not changed for two minutes.
void remove_stale_ytdlp_parts(const std::wstring& target);
