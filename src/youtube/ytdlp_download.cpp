// Fetching yt-dlp's file: over https only, redirects followed here one by one (each to
// https), the body written beside the copy and put in its place by one rename once it is
// known whole and runs.
#include "youtube/ytdlp_update.h"

#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "youtube/ytdlp_version.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A yt-dlp build is some tens of MiB; anything far past that is no yt-dlp.
constexpr DWORD kMaxFileBytes = 512u << 20;
// A slow line may take long for the whole file, but never stalls for long.
constexpr DWORD kTotalMs = 30u * 60 * 1000;

std::string scheme_and_authority(const std::string& url) {
  const size_t mark = url.find("://");
  if (mark == std::string::npos) return {};
  return url.substr(0, url.find('/', mark + 3));
}

bool starts_with_https(const std::string& url) {
  if (url.size() < 8) return false;
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

// Where a redirect goes, absolute; empty when it is not https.
std::string next_location(const std::string& from, const std::string& location) {
  if (location.rfind("//", 0) == 0) return "https:" + location;
  if (!location.empty() && location[0] == '/') return scheme_and_authority(from) + location;
  return starts_with_https(location) ? location : std::string();
}

std::filesystem::path fs_path(const std::wstring& path) { return std::filesystem::path(win32::wstring_to_utf8(path)); }

void remove_file(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(fs_path(path), ignored);
}

void note_part(YtdlpPart* note, const std::wstring& path) {
  if (!note) return;
  std::lock_guard<std::mutex> g(note->lock);
  note->path = path;
}

// The part goes, unless whoever ended the run took it from the note and removed it: a
// file of that name may be another run's by now.
void remove_part(YtdlpPart* note, const std::wstring& part) {
  if (!note) {
    remove_file(part);
    return;
  }
  {
    std::lock_guard<std::mutex> g(note->lock);
    if (note->path != part) return;
    note->path.clear();
  }
  remove_file(part);
}

// The body of an answer of status 200 into a new file beside `target` (its name in
// `part`, and in `note`): true when it ended normally, at the length announced, and was
// not empty.
bool write_body(HINTERNET request, const std::wstring& target, std::wstring& part, YtdlpPart* note) {
  // Created exclusively ("<target>.new", else a numbered name): never through a link,
  // never into a part another run of the program is writing.
  std::FILE* out = win32::create_temporary_beside(target, L".new", &part);
  if (!out) return false;
  note_part(note, part);
  bool whole = true;
  unsigned long long written = 0;
  std::string buffer(32768, '\0');
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &n)) {
      whole = false;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buffer.data(), 1, n, out) != n) {
      whole = false;
      break;
    }
    written += n;
  }
  if (std::fclose(out) != 0) whole = false;
  DWORD length = 0, size = sizeof length;
  if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
    if (written != length) whole = false;
  } else if (GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND) {
    whole = false;  // a length that is no number
  }
  return whole && written > 0;
}

// Made runnable, then asked for its version: a file that does not answer in time is
// no yt-dlp, and a cancel ends the question with the file's process.
bool runs_as_ytdlp(const std::wstring& part, const std::atomic<LONG>& cancel) {
  std::error_code error;
  // Runnable by whoever the umask let read it when it was made, as `chmod +x` does.
  const auto made = static_cast<unsigned>(std::filesystem::status(fs_path(part), error).permissions());
  if (error) return false;
  const unsigned runnable = made | ((made & 0444u) >> 2);
  std::filesystem::permissions(fs_path(part), static_cast<std::filesystem::perms>(runnable),
                               std::filesystem::perm_options::replace, error);
  if (error) return false;
  const YtdlpVersionRun run = run_ytdlp_version(part, &cancel);
  return run.started && run.ended && run.exit_code == 0 && !run.version.empty();
}

}  // namespace

// Nothing writes them any more once they have not changed for longer than a download
// stalls and a copy is tried.
void remove_stale_ytdlp_parts(const std::wstring& target) {
  constexpr auto kStale = std::chrono::minutes(2);
  for (int n = 0; n < 100; ++n) {
    const std::wstring part = target + (n ? L"." + std::to_wstring(n) : std::wstring()) + L".new";
    std::error_code error;
    const auto written = std::filesystem::last_write_time(fs_path(part), error);
    if (error) continue;
    if (std::filesystem::file_time_type::clock::now() - written > kStale) remove_file(part);
  }
}

void remove_noted_part(YtdlpPart& part) {
  std::wstring path;
  {
    std::lock_guard<std::mutex> g(part.lock);
    path.swap(part.path);
  }
  if (!path.empty()) remove_file(path);
}

YtdlpDownloadResult ytdlp_download(const std::wstring& url, const std::wstring& target, int redirects_left,
                                   const std::atomic<LONG>& cancel, YtdlpPart* note) {
  constexpr YtdlpDownloadResult failed = YtdlpDownloadResult::failed;
  std::string current = win32::wstring_to_utf8(url);
  for (; redirects_left >= 0; --redirects_left) {
    if (!starts_with_https(current) || cancel.load() != 0) return failed;
    HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return failed;
    const std::atomic<LONG>* flag = &cancel;
    DWORD max_bytes = kMaxFileBytes, total_ms = kTotalMs;
    InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag);
    InternetSetOptionW(session, INTERNET_OPTION_MAX_RESPONSE_SIZE, &max_bytes, sizeof max_bytes);
    InternetSetOptionW(session, INTERNET_OPTION_TOTAL_TIMEOUT, &total_ms, sizeof total_ms);
    HINTERNET request = InternetOpenUrlW(session, win32::utf8_to_wstring(current).c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE |
                                             INTERNET_FLAG_NO_AUTO_REDIRECT,
                                         0);
    DWORD status = 0, size = sizeof status;
    if (!request || !HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
      InternetCloseHandle(session);
      return failed;
    }
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      wchar_t location[2048] = {};
      size = sizeof location - sizeof(wchar_t);
      const bool has_location = HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location, &size, nullptr) != FALSE;
      InternetCloseHandle(session);
      if (!has_location) return failed;
      current = next_location(current, win32::wstring_to_utf8(location));
      continue;  // an empty one fails at the top
    }
    if (status != 200) {
      InternetCloseHandle(session);
      return failed;
    }
    std::wstring part;
    const bool whole = write_body(request, target, part, note);
    InternetCloseHandle(session);
    if (part.empty()) return failed;
    // The old copy goes only by the rename: there is never a moment without one.
    std::error_code error;
    const bool runs = whole && cancel.load() == 0 && runs_as_ytdlp(part, cancel);
    if (runs && cancel.load() == 0) {
      std::filesystem::rename(fs_path(part), fs_path(target), error);
      if (!error) {
        note_part(note, L"");
        return YtdlpDownloadResult::replaced;
      }
    }
    remove_part(note, part);
    return whole && !runs && cancel.load() == 0 ? YtdlpDownloadResult::refused : failed;
  }
  return failed;
}
