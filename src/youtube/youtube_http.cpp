// The Data API's one kind of request: a blocking GET whose body comes back as text. The
// layer bounds it (time-outs, schemes, size), so a stalled server lets the dialog go.
#include "youtube/youtube_search.h"

#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"

#include <cstring>

std::wstring youtube_http_get(const std::wstring& url) {
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return {};
  // TLS for an https address; a local http address (a mirror, a test) stays plain.
  DWORD flags = INTERNET_FLAG_RELOAD;
  if (is_https_url(url)) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0, flags, 0);
  if (!request) {
    InternetCloseHandle(session);
    return {};
  }
  std::string body;
  char chunk[4096];
  bool cut_off = false;
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request, chunk, 4095, &read)) {
      cut_off = true;  // cut short, broken off or past the size cap: no answer
      break;
    }
    if (read == 0) break;
    chunk[read] = '\0';
    body.append(chunk, std::strlen(chunk));
  }
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  if (cut_off) return {};
  return utf8_to_wide(body);
}
