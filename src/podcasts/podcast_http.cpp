/*
 * Performs the podcast GET requests over WinINet and builds the plain-text failure report. A URL
 * is split into scheme, host, port and path. A session, a connection and a request are then opened
 * in that order; each failure notes its error and closes what was opened. The body is read in
 * 4096-byte chunks. The shared g_podcast_http_limits are applied to every new session, and the
 * optional FeedDiagnostics record is filled along the way and later turned into text by
 * format_feed_diagnostics.
 */
#include "podcasts/podcast_http.h"

#include "core/text_utils.h"
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <cwchar>

PodcastHttpLimits g_podcast_http_limits;

namespace {

const wchar_t kSchemeError[] = L"Unsupported URL scheme (expected http:// or https://)";

struct FeedAddress {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::wstring object;
};

bool all_digits(const std::wstring& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// A port written after the host is the port connected to ("host:8080" is host on 8080).
// Anything that is not a plain port stays in the host, which the request then refuses
// as no name: user information is never taken from a URL.
void split_port(FeedAddress& a) {
  size_t colon = std::wstring::npos;
  // A bracketed IPv6 host takes a port only right after ']': "[::1]:8080" gives port 8080 and host
  // "[::1]". An unbracketed host is split only when it has exactly one colon.
  if (!a.host.empty() && a.host[0] == L'[') {
    const size_t close = a.host.find(L']');
    if (close != std::wstring::npos && close + 1 < a.host.size() && a.host[close + 1] == L':') colon = close + 1;
  } else if (std::count(a.host.begin(), a.host.end(), L':') == 1) {
    colon = a.host.find(L':');
  }
  if (colon == std::wstring::npos) return;
  const std::wstring digits = a.host.substr(colon + 1);
  if (digits.empty()) {
    a.host.erase(colon);  // "host:" is the scheme's port
    return;
  }
  // More than five digits or any non-digit leaves the text in the host. The range check then
  // rejects 0 and anything above 65535 the same way.
  if (!all_digits(digits) || digits.size() > 5) return;
  const long port = std::wcstol(digits.c_str(), nullptr, 10);
  if (port < 1 || port > 65535) return;
  a.port = static_cast<INTERNET_PORT>(port);
  a.host.erase(colon);
}

// The scheme is matched exactly, in lower case, as feeds and the directory write it.
bool split_feed_url(const std::wstring& url, FeedAddress& a) {
  size_t rest = 0;
  if (url.compare(0, 8, L"https://") == 0) {
    a.secure = true;
    a.port = INTERNET_DEFAULT_HTTPS_PORT;
    rest = 8;
  } else if (url.compare(0, 7, L"http://") == 0) {
    rest = 7;
  } else {
    return false;
  }
  const size_t end = url.find_first_of(L"/?#", rest);
  a.host = url.substr(rest, end == std::wstring::npos ? std::wstring::npos : end - rest);
  if (end == std::wstring::npos) a.object = L"/";
  else if (url[end] == L'/') a.object = url.substr(end);
  else a.object = L"/" + url.substr(end);
  split_port(a);
  return true;
}

void set_limits(HINTERNET session) {
  const std::pair<DWORD, DWORD> limits[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, g_podcast_http_limits.connect_ms},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, g_podcast_http_limits.stall_ms},
      {INTERNET_OPTION_TOTAL_TIMEOUT, g_podcast_http_limits.total_ms},
      {INTERNET_OPTION_MAX_RESPONSE_SIZE, g_podcast_http_limits.max_bytes},
  };
  // The limits are set on the session before the connection and request are made from it. Each
  // value is passed by address as a DWORD.
  for (auto [option, value] : limits) InternetSetOptionW(session, option, &value, sizeof value);
}

void note_error(FeedDiagnostics* d) {
  if (!d) return;
  // This must run straight after the failing call, before any other API call (closing handles, for
  // instance) can replace the thread's last error.
  d->network_error = GetLastError();
  d->error_text = wininet_error_text(d->network_error);
}

// Credentials are null for a plain GET.
std::wstring http_get(const std::wstring& url, const wchar_t* user_name, const wchar_t* password,
                      FeedDiagnostics* d) {
  FeedAddress address;
  if (!split_feed_url(url, address)) {
    if (d) d->error_text = kSchemeError;
    return {};
  }
  HINTERNET session = InternetOpenW(L"Sorvelin/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) {
    note_error(d);
    return {};
  }
  set_limits(session);
  HINTERNET connection = InternetConnectW(session, address.host.c_str(), address.port, user_name, password,
                                          INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection) {
    note_error(d);
    InternetCloseHandle(session);
    return {};
  }
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (address.secure) flags |= INTERNET_FLAG_SECURE;
  HINTERNET request =
      HttpOpenRequestW(connection, L"GET", address.object.c_str(), nullptr, nullptr, nullptr, flags, 0);
  // The request handle is closed only if it was opened. Handles are closed request first, then
  // connection, then session.
  if (!request || !HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
    note_error(d);
    if (request) InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return {};
  }
  if (d) {
    DWORD status = 0, size = sizeof status;
    // If the query fails, status keeps 0, which the report shows as not reached.
    HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    d->http_status = status;
  }
  std::string body;
  char buffer[4096];
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
      // What came counts as the answer; the report says why the rest did not.
      note_error(d);
      break;
    }
    if (read == 0) break;
    body.append(buffer, read);
  }
  if (d) {
    d->bytes_received = body.size();
    d->response_preview = utf8_to_wide(body.substr(0, std::min<size_t>(400, body.size())));
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  InternetCloseHandle(session);
  return utf8_to_wide(body);
}

// Thirty-two characters hold any 64-bit value in decimal, which needs at most 20 digits.
std::wstring number(const wchar_t* format, unsigned long long value) {
  wchar_t text[32];
  std::swprintf(text, 32, format, value);
  return text;
}

}  // namespace

std::wstring http_get_diag(const std::wstring& url, FeedDiagnostics* diagnostics) {
  return http_get(url, nullptr, nullptr, diagnostics);
}

std::wstring http_get_auth(const std::wstring& url, const std::wstring& user_name, const std::wstring& password,
                           FeedDiagnostics* diagnostics) {
  // Only both fields empty means a plain GET; with just one empty, both are still handed to the
  // connection.
  if (user_name.empty() && password.empty()) return http_get_diag(url, diagnostics);
  return http_get(url, user_name.c_str(), password.c_str(), diagnostics);
}

std::wstring wininet_error_text(uint32_t code) {
  if (code == 0) return {};
  std::wstring text = net::error_message(code);
  // Trailing CR, LF, blanks and full stops are removed in any mix, so "Text." followed by CR LF
  // becomes "Text".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return text;
}

std::wstring format_feed_diagnostics(const std::wstring& url, const FeedDiagnostics& d) {
  std::wstring report = L"Feed URL:\r\n" + url + L"\r\n\r\n";
  report += L"HTTP status: " + (d.http_status ? number(L"%llu", d.http_status) : L"(not reached)") + L"\r\n";
  // Without a network error code, error_text (such as the scheme refusal set by http_get) prints
  // as a plain Error line.
  if (d.network_error) {
    report += L"Network error: " + number(L"%llu", d.network_error);
    if (!d.error_text.empty()) report += L" - " + d.error_text;
    report += L"\r\n";
  } else if (!d.error_text.empty()) {
    report += L"Error: " + d.error_text + L"\r\n";
  }
  report += L"Bytes received: " + number(L"%llu", d.bytes_received) + L"\r\n";
  report += L"<item> tags in XML: " + std::to_wstring(d.item_tag_count) + L"\r\n";
  report += L"Episodes extracted (had audio URL + title): " + std::to_wstring(d.episodes_extracted) + L"\r\n";
  if (!d.response_preview.empty()) report += L"\r\nResponse preview (first 400 chars):\r\n" + d.response_preview;
  return report;
}
