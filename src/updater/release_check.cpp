// The release check on threads of its own: one GET of the feed, the verdict posted to
// the owner window.
#include "updater/release_check.h"

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/settings_services.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_window.h"
#include "updater/build_identity.h"
#include "updater/update_download.h"
#include "updater/update_shutdown.h"

#include <cstring>

namespace {

bool is_https(const std::wstring& url) {
  return url.size() > 8 && (url.compare(0, 8, L"https://") == 0 || url.compare(0, 8, L"HTTPS://") == 0);
}

struct CheckArgs {
  HWND owner;
  bool silent;
};

// Owns args. The record passes to the window once posted; when the post fails, it is freed here.
// update_thread_ended comes last, after every use of the arguments.
DWORD WINAPI update_check_thread(LPVOID parameter) {
  auto* args = static_cast<CheckArgs*>(parameter);
  auto* record = new UpdateCheckRecord{check_latest_release(), args->silent};
  if (!PostMessageW(args->owner, WM_UPDATE_CHECK_RESULT, 0, reinterpret_cast<LPARAM>(record))) delete record;
  delete args;
  update_thread_ended();
  return 0;
}

// The main window handle is read after the wait, so the check goes to whatever window is main
// then, and none starts when there is none.
DWORD WINAPI startup_update_check_thread(LPVOID) {
  if (wait_unless_updates_stop(3000))
    if (HWND main = g_main_window.load()) start_update_check(main, true);
  update_thread_ended();
  return 0;
}

}  // namespace

// Redirects are followed by hand, not by WinINet, so each Location is tested for https before it
// is requested: at most six requests, the first plus five hops. A failed read leaves the body cut
// where it stopped.
std::string release_api_get(const std::wstring& base, const char* path) {
  // A moved feed is followed as the download is, a few hops and over https only.
  constexpr int kMaxRedirects = 5;
  std::wstring url = base + win32::utf8_to_wstring(path);
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return {};
  const std::atomic<LONG>* stop = &update_stop_flag();
  InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &stop, sizeof(stop));
  std::string body;
  const wchar_t headers[] = L"Accept: application/vnd.github.v3+json\r\nUser-Agent: Sorvelin/1.0\r\n";
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // The feed names the code the program runs next: never over plain http.
    if (!is_https(url)) break;
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), headers, static_cast<DWORD>(-1),
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                             INTERNET_FLAG_NO_AUTO_REDIRECT,
                                         0);
    if (!request) break;
    DWORD status = 0, size = sizeof(status);
    // A failed status query leaves 0, which is treated as a body rather than a redirect.
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) status = 0;
    if (status >= 300 && status <= 399) {
      wchar_t location[4096];
      DWORD bytes = sizeof(location);
      const bool named = HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location, &bytes, nullptr) && bytes > 0;
      InternetCloseHandle(request);
      if (!named) break;
      // bytes counts bytes, so it is divided by the wide character size; the target is resolved
      // against the current URL by redirect_target.
      const std::string next = win32::wstring_to_utf8(std::wstring(location, bytes / sizeof(wchar_t)));
      url = win32::utf8_to_wstring(redirect_target(next, win32::wstring_to_utf8(url)));
      continue;
    }
    char buffer[8192];
    DWORD got = 0;
    // Any status outside 300 to 399 has its body read. Reading stops at the first NUL byte,
    // keeping the text before it, so later string searches never see past it.
    while (InternetReadFile(request, buffer, sizeof(buffer), &got) && got > 0) {
      const void* nul = std::memchr(buffer, 0, got);
      body.append(buffer, nul ? static_cast<const char*>(nul) - buffer : got);
      if (nul) break;
    }
    InternetCloseHandle(request);
    break;
  }
  InternetCloseHandle(session);
  return body;
}

UpdateInfo check_latest_release() {
  return read_release_feed(release_api_get(service_base(OnlineService::github_api), kReleaseFeedPath),
                           this_machine(), build_version(), build_commit());
}

// The thread is counted before CreateThread and uncounted when it fails to start, so each starting
// is paired with one ending. The handle is closed at once, leaving the thread detached.
void start_update_check(HWND owner, bool silent) {
  auto* args = new CheckArgs{owner, silent};
  update_thread_starting();
  HANDLE thread = CreateThread(nullptr, 0, update_check_thread, args, 0, nullptr);
  if (!thread) {
    delete args;
    update_thread_ended();
    return;
  }
  CloseHandle(thread);
}

// Nothing starts when the CheckForUpdates setting is off; the count is paired as in
// start_update_check.
void start_startup_update_check() {
  if (!g_check_for_updates) return;
  update_thread_starting();
  if (HANDLE thread = CreateThread(nullptr, 0, startup_update_check_thread, nullptr, 0, nullptr)) CloseHandle(thread);
  else update_thread_ended();
}
