/*
 * Fetches an update archive over https into a file and names the temporary files that go with it.
 * download_to_file opens one session and calls fetch_once once per hop, following redirects itself
 * so that each new URL is checked for https. fetch_once writes the body into a ".part" file beside
 * the target and renames it over the target only when the body is complete; any other outcome
 * deletes it. archive_temp_path builds the target's name from temp_name_token. g_update_progress
 * is the progress record the UI thread is showing.
 */
#include "updater/update_download.h"

#include "platform/net/net_internet.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <cstdio>
#include <vector>

// Set and restored by the UI thread around each download.
std::shared_ptr<UpdateProgress> g_update_progress;

namespace {

bool starts_with_nocase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Compares the last suffix.size() characters, so "A.ZIP" ends with ".zip".
bool ends_with_nocase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return starts_with_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// Empty when the query fails, which includes a value longer than 4096 wide characters. The size
// comes back in bytes, hence the division.
std::string query_text(HINTERNET request, DWORD level) {
  std::vector<wchar_t> buffer(4096);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request, level, buffer.data(), &size, nullptr)) return {};
  return win32::wstring_to_utf8(std::wstring(buffer.data(), size / sizeof(wchar_t)));
}

enum class Answer { failed, redirected, done };

// One request: a redirect gives the next URL in `url`.
Answer fetch_once(HINTERNET session, std::string& url, const std::wstring& target, const DownloadProgress& progress) {
  // Redirects are not followed here, so each hop returns to download_to_file to have its scheme
  // checked. Every request bypasses the cache and writes nothing to it.
  HINTERNET request = InternetOpenUrlW(session, win32::utf8_to_wstring(url).c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                           INTERNET_FLAG_NO_AUTO_REDIRECT,
                                       0);
  if (!request) return Answer::failed;
  DWORD status = 0;
  DWORD size = sizeof(status);
  // A status that cannot be read counts as 0 and so fails the 200 test below.
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) status = 0;
  if (status >= 300 && status <= 399) {
    const std::string location = query_text(request, HTTP_QUERY_LOCATION);
    InternetCloseHandle(request);
    if (location.empty()) return Answer::failed;
    // `url` is changed in place, and the caller checks its scheme before the next request.
    url = redirect_target(location, url);
    return Answer::redirected;
  }
  if (status != 200) {
    InternetCloseHandle(request);
    return Answer::failed;
  }
  // A length that is sent must be met exactly; one that cannot be read is no promise.
  const std::string length_text = query_text(request, HTTP_QUERY_CONTENT_LENGTH);
  // At most 19 digits keeps stoull within uint64_t (19 nines is below 2^64), so it cannot throw.
  bool has_length = !length_text.empty() && length_text.size() <= 19 &&
                    length_text.find_first_not_of("0123456789") == std::string::npos;
  const uint64_t total = has_length ? std::stoull(length_text) : 0;
  // A length that is present but is not plain digits fails the request rather than being ignored.
  if (!length_text.empty() && !has_length) {
    InternetCloseHandle(request);
    return Answer::failed;
  }

  std::wstring part;
  // The body is written beside the target, so the target is only ever replaced whole.
  std::FILE* file = win32::create_temporary_beside(target, L".part", &part);
  if (!file) {
    InternetCloseHandle(request);
    return Answer::failed;
  }
  std::vector<char> buffer(65536);
  uint64_t done = 0;
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      ok = false;  // a broken transfer is never a finished one
      break;
    }
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, file) != got) {
      ok = false;
      break;
    }
    done += got;
    // Stops as soon as more bytes arrive than were promised.
    if (has_length && done > total) {
      ok = false;
      break;
    }
    // `total` is 0 when no length was sent, and a false return stops the download.
    if (progress && !progress(done, total)) {
      ok = false;
      break;
    }
  }
  InternetCloseHandle(request);
  if (std::fclose(file) != 0) ok = false;
  // With a Content-Length of 1000, 999 bytes read fails; with no length, 0 bytes fails.
  ok = ok && done > 0 && (!has_length || done == total);
  // If the rename fails, the part file is deleted just as on any other failure.
  if (ok && MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return Answer::done;
  DeleteFileW(part.c_str());
  return Answer::failed;
}

}  // namespace

std::string redirect_target(const std::string& location, const std::string& from) {
  if (location.rfind("//", 0) == 0) return "https:" + location;
  // Anything not starting with '/' is kept as given, including an empty location.
  if (location.empty() || location[0] != '/') return location;
  const size_t host = from.find("://");
  const size_t path = host == std::string::npos ? std::string::npos : from.find('/', host + 3);
  return (path == std::string::npos ? from : from.substr(0, path)) + location;
}

std::wstring temp_name_token() {
  wchar_t text[64];
  std::swprintf(text, 64, L"%llx%x", static_cast<unsigned long long>(GetTickCount64()),
                static_cast<unsigned>(GetCurrentProcessId()));
  return text;
}

std::wstring archive_temp_path(const std::wstring& token, const std::string& url) {
  // The suffix is read from the path with its query and fragment removed; anything other than .zip
  // or .tar.xz becomes .tar.gz.
  std::string path = url.substr(0, url.find_first_of("?#"));
  const char* suffix = ".tar.gz";
  if (ends_with_nocase(path, ".zip")) suffix = ".zip";
  else if (ends_with_nocase(path, ".tar.xz")) suffix = ".tar.xz";
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // Empty when the temporary path cannot be read or does not fit in the buffer.
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(folder) + L"Sorvelin-update-" + token + win32::utf8_to_wstring(suffix);
}

bool download_to_file(const std::string& url, const std::wstring& target, const DownloadProgress& progress,
                      int redirects_left, const std::atomic<LONG>* cancel) {
  if (target.empty()) return false;
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  // A program archive takes its time: only a stall ends it, and no size cap of an API answer.
  DWORD no_limit = 0;
  // A value of 0 lifts the total time-out and the response-size cap.
  InternetSetOptionW(session, INTERNET_OPTION_TOTAL_TIMEOUT, &no_limit, sizeof(no_limit));
  InternetSetOptionW(session, INTERNET_OPTION_MAX_RESPONSE_SIZE, &no_limit, sizeof(no_limit));
  if (cancel) InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &cancel, sizeof(cancel));
  std::string current = url;
  bool ok = false;
  for (;;) {
    // Downloaded code comes over https only, redirects included.
    if (!starts_with_nocase(current, "https://")) break;
    const Answer answer = fetch_once(session, current, target, progress);
    if (answer == Answer::done) ok = true;
    // With redirects_left 5, five redirects are followed; the sixth finds 0 and stops, having
    // downloaded nothing.
    if (answer != Answer::redirected || redirects_left-- <= 0) break;
  }
  InternetCloseHandle(session);
  return ok;
}
