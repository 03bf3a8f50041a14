// The yt-dlp update thread: one run 5 s after start, the new copy's path handed to the
// UI thread, which alone writes g_ytdlp_path.
#include "youtube/ytdlp_update.h"

#include "core/app_messages.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "core/settings_services.h"
#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32.h"

#include <condition_variable>
#include <mutex>
#include <thread>

unsigned g_ytdlp_update_delay_ms = 5000;

namespace {

const wchar_t kReleasePath[] = L"/repos/yt-dlp/yt-dlp/releases/latest";
const wchar_t kDownloadPath[] = L"/yt-dlp/yt-dlp/releases/latest/download/";

struct UpdateThread {
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<LONG> cancel{0};
  std::thread thread;
  std::wstring pending;  // the new copy, until the UI thread takes it
};

// Never destroyed: the thread is joined when the main window goes, before exit.
UpdateThread& g_update = *new UpdateThread;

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

void thread_body(HWND window, YtdlpUpdatePlaces places) {
  {
    std::unique_lock<std::mutex> g(g_update.lock);
    g_update.wake.wait_for(g, std::chrono::milliseconds(g_ytdlp_update_delay_ms),
                           [] { return g_update.cancel.load() != 0; });
  }
  if (g_update.cancel.load() != 0) return;
  std::wstring path;
  if (update_ytdlp_once(places, g_update.cancel, path) != YtdlpUpdateOutcome::installed) return;
  {
    std::lock_guard<std::mutex> g(g_update.lock);
    g_update.pending = path;
  }
  PostMessageW(window, WM_YTDLP_UPDATED, 0, 0);
}

}  // namespace

YtdlpUpdatePlaces ytdlp_update_places() {
  return {g_ini_path, service_base(OnlineService::github_api), service_base(OnlineService::github_web)};
}

YtdlpUpdateOutcome update_ytdlp_once(const YtdlpUpdatePlaces& places, const std::atomic<LONG>& cancel,
                                     std::wstring& new_path) {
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
  if (folder.empty()) return YtdlpUpdateOutcome::download_failed;
  const std::wstring target = folder + L"yt-dlp";
  if (stored == latest && PathFileExistsW(target.c_str())) return YtdlpUpdateOutcome::up_to_date;
  if (!is_https_url(places.web_base) ||
      !ytdlp_download(places.web_base + kDownloadPath + ytdlp_asset_name(), target, 3, cancel))
    return cancel.load() ? YtdlpUpdateOutcome::cancelled : YtdlpUpdateOutcome::download_failed;
  ini_write_text(L"YouTube", L"YtdlpVersion", latest, places.ini_path);
  new_path = target;
  return YtdlpUpdateOutcome::installed;
}

void start_ytdlp_update(HWND window) {
  if (g_update.thread.joinable()) return;
  g_update.cancel = 0;
  g_update.thread = std::thread(thread_body, window, ytdlp_update_places());
}

void stop_ytdlp_update() {
  {
    std::lock_guard<std::mutex> g(g_update.lock);
    g_update.cancel = 1;
  }
  g_update.wake.notify_all();
  if (g_update.thread.joinable()) g_update.thread.join();
  // A copy installed just before the end is taken even if its message came too late.
  on_ytdlp_updated();
}

void on_ytdlp_updated() {
  std::lock_guard<std::mutex> g(g_update.lock);
  if (!g_update.pending.empty()) g_ytdlp_path = g_update.pending;
  g_update.pending.clear();
}
