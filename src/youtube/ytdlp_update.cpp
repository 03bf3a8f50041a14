// The yt-dlp update thread: one run 5 s after start, the new copy's path handed to the
// UI thread, which alone writes g_ytdlp_path and speaks.
#include "youtube/ytdlp_update.h"

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "core/settings_services.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_owner_checks.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

unsigned g_ytdlp_update_delay_ms = 5000;

namespace {

const wchar_t kReleasePath[] = L"/repos/yt-dlp/yt-dlp/releases/latest";
const wchar_t kDownloadPath[] = L"/yt-dlp/yt-dlp/releases/latest/download/";

// One run of the thread. Shared with it: a thread left running past the close's wait
// keeps what it uses, and a later run never shares its flag.
struct UpdateRun {
  std::mutex lock;
  std::condition_variable changed;  // the cancel, and the end of the thread
  std::atomic<LONG> cancel{0};
  bool done = false;
  std::wstring pending;  // the new copy, until the UI thread takes it
  YtdlpPart part;
};

// The UI thread's: the run under way, or the last one until it is taken, and its
// thread. Never destroyed: an exit that skips the main window's end finds the thread
// still running.
struct Updater {
  std::shared_ptr<UpdateRun> run;
  std::thread thread;
};
Updater& g_updater = *new Updater;

// The latest release's record; false unless it came whole with status 200.
bool fetch_release_record(const std::wstring& api_base, const std::atomic<LONG>& cancel, std::string& body) {
  body.clear();
  if (!is_https_url(api_base)) return false;
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  const std::atomic<LONG>* flag = &cancel;
  InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag);
  const std::wstring url = api_base + kReleasePath;
  HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE, 0);
  bool whole = false;
  DWORD status = 0, size = sizeof status;
  if (request && HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
      status == 200) {
    char chunk[8192];
    for (;;) {
      DWORD n = 0;
      if (!InternetReadFile(request, chunk, sizeof chunk, &n)) break;
      if (n == 0) {
        whole = true;
        break;
      }
      body.append(chunk, n);
    }
  }
  InternetCloseHandle(session);
  return whole && !body.empty();
}

void check_and_install(UpdateRun& run, HWND window, const YtdlpUpdatePlaces& places) {
  {
    std::unique_lock<std::mutex> g(run.lock);
    run.changed.wait_for(g, std::chrono::milliseconds(g_ytdlp_update_delay_ms),
                         [&] { return run.cancel.load() != 0; });
  }
  if (run.cancel.load() != 0) return;
  std::wstring path;
  const YtdlpUpdateOutcome outcome = update_ytdlp_once(places, run.cancel, path, &run.part);
  // Said at the run that found it only: later runs see the tag noted and stay silent.
  if (outcome == YtdlpUpdateOutcome::refused) PostMessageW(window, WM_YTDLP_REFUSED, 0, 0);
  if (outcome != YtdlpUpdateOutcome::installed) return;
  {
    std::lock_guard<std::mutex> g(run.lock);
    run.pending = path;
  }
  PostMessageW(window, WM_YTDLP_UPDATED, 0, 0);
}

void thread_body(std::shared_ptr<UpdateRun> run, HWND window, YtdlpUpdatePlaces places) {
  check_and_install(*run, window, places);
  std::lock_guard<std::mutex> g(run->lock);
  run->done = true;
  run->changed.notify_all();
}

}  // namespace

YtdlpUpdatePlaces ytdlp_update_places() {
  return {g_ini_path, service_base(OnlineService::github_api), service_base(OnlineService::github_web)};
}

YtdlpUpdateOutcome update_ytdlp_once(const YtdlpUpdatePlaces& places, const std::atomic<LONG>& cancel,
                                     std::wstring& new_path, YtdlpPart* part) {
  new_path.clear();
  const std::wstring folder = local_app_dir();
  if (!folder.empty()) remove_stale_ytdlp_parts(folder + L"yt-dlp");
  std::string record;
  if (!fetch_release_record(places.api_base, cancel, record))
    return cancel.load() ? YtdlpUpdateOutcome::cancelled : YtdlpUpdateOutcome::no_release;
  // Compared and stored whole, up to a bound no real tag comes near, cut alike on both
  // sides: a long tag still matches at the next start.
  constexpr size_t kTagBound = 256;
  const std::wstring latest = utf8_to_wide(json_quick_string(record, "tag_name")).substr(0, kTagBound);
  if (latest.empty()) return YtdlpUpdateOutcome::no_release;
  const std::wstring stored = ini_read_text(L"YouTube", L"YtdlpVersion", L"", places.ini_path).substr(0, kTagBound);
  const std::wstring refused = ini_read_text(L"YouTube", L"YtdlpRefused", L"", places.ini_path).substr(0, kTagBound);
  if (folder.empty()) return YtdlpUpdateOutcome::download_failed;
  const std::wstring target = folder + L"yt-dlp";
  if (stored == latest && PathFileExistsW(target.c_str())) return YtdlpUpdateOutcome::up_to_date;
  // The same file would fail again: it is fetched no more before the next release.
  if (refused == latest) return YtdlpUpdateOutcome::refused_before;
  const YtdlpDownloadResult result =
      is_https_url(places.web_base)
          ? ytdlp_download(places.web_base + kDownloadPath + ytdlp_asset_name(), target, 3, cancel, part)
          : YtdlpDownloadResult::failed;
  if (cancel.load()) return YtdlpUpdateOutcome::cancelled;
  if (result == YtdlpDownloadResult::refused) {
    ini_write_text(L"YouTube", L"YtdlpRefused", latest, places.ini_path);
    return YtdlpUpdateOutcome::refused;
  }
  if (result != YtdlpDownloadResult::replaced) return YtdlpUpdateOutcome::download_failed;
  ini_write_text(L"YouTube", L"YtdlpVersion", latest, places.ini_path);
  if (!refused.empty()) WritePrivateProfileStringW(L"YouTube", L"YtdlpRefused", nullptr, places.ini_path.c_str());
  new_path = target;
  return YtdlpUpdateOutcome::installed;
}

void start_ytdlp_update(HWND window) {
  if (g_updater.thread.joinable()) return;
  g_updater.run = std::make_shared<UpdateRun>();
  g_updater.thread = std::thread(thread_body, g_updater.run, window, ytdlp_update_places());
}

void stop_ytdlp_update(DWORD ms) {
  SORVELIN_EXPECT_UI_THREAD();
  const std::shared_ptr<UpdateRun> run = g_updater.run;
  if (!run) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> g(run->lock);
    run->cancel = 1;
    run->changed.notify_all();
    ended = run->changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return run->done; });
  }
  if (g_updater.thread.joinable()) {
    if (ended) {
      g_updater.thread.join();
    } else {
      // It holds the run; what it was writing goes now, not with it.
      g_updater.thread.detach();
      remove_noted_part(run->part);
    }
  }
  // A copy installed just before the end is taken even if its message came too late.
  on_ytdlp_updated();
  g_updater.run.reset();
}

void on_ytdlp_updated() {
  SORVELIN_EXPECT_UI_THREAD();
  const std::shared_ptr<UpdateRun>& run = g_updater.run;
  if (!run) return;
  std::lock_guard<std::mutex> g(run->lock);
  if (!run->pending.empty()) g_ytdlp_path = run->pending;
  run->pending.clear();
}

void on_ytdlp_refused() {
  SORVELIN_EXPECT_UI_THREAD();
  // Queued after what is being said: it comes unasked, seconds after the start.
  speak_wide(tr("The downloaded yt-dlp update does not run; it was not installed."), false);
}
