/*
 * Performs one blocking HTTP GET through WinINet and returns the body as UTF-8-decoded text. A
 * session and a request handle are opened for each call and closed on every path. The status code
 * is read only to set `reached`. The body is read in 4096-byte chunks until it ends or a read
 * fails, and a failed read discards the whole body, so partial data is never returned.
 */
#include "radio/radio_http.h"

#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"

#include <cstring>

const wchar_t kAcceptJsonHeader[] = L"Accept: application/json\r\n";

std::wstring http_get_text(const std::wstring& url, const wchar_t* extra_headers, bool* reached) {
  if (reached) *reached = false;
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return {};
  std::wstring headers = L"Accept: */*\r\n";
  if (extra_headers) headers += extra_headers;
  // RELOAD skips any cached copy and NO_CACHE_WRITE keeps answers out of the cache, so each call
  // asks the server again.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (is_https_url(url)) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request =
      InternetOpenUrlW(session, url.c_str(), headers.c_str(), static_cast<DWORD>(headers.size()), flags, 0);
  if (!request) {
    InternetCloseHandle(session);
    return {};
  }
  DWORD status = 0, status_size = sizeof status;
  // A failed status query leaves the status at 0, which makes `reached` false.
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &status_size, nullptr))
    status = 0;
  std::string body;
  char buffer[4096];
  bool cut_off = false;
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
      // A body cut short of its length, broken off or past the size cap is no answer:
      // half a station list or play list would pass for the whole.
      cut_off = true;
      break;
    }
    if (read == 0) break;
    body.append(buffer, read);
  }
  InternetCloseHandle(request);
  // Only statuses 200 to 399 count as reached. A 404, for example, gives false while its error
  // page is still returned as text.
  if (reached) *reached = !cut_off && status >= 200 && status < 400;
  std::wstring text;
  if (cut_off) body.clear();
  if (!body.empty()) {
    // Decoding stops at the first NUL byte, so a body that starts with NUL gives empty text.
    const size_t nul = body.find('\0');
    const int length = static_cast<int>(nul == std::string::npos ? body.size() : nul);
    if (length > 0) {
      // The first call sizes the output and the second fills it. Without MB_ERR_INVALID_CHARS,
      // invalid bytes are replaced rather than failing the call.
      const int wide = MultiByteToWideChar(CP_UTF8, 0, body.data(), length, nullptr, 0);
      if (wide > 0) {
        text.resize(static_cast<size_t>(wide));
        MultiByteToWideChar(CP_UTF8, 0, body.data(), length, text.data(), wide);
      }
    }
  }
  InternetCloseHandle(session);
  return text;
}
