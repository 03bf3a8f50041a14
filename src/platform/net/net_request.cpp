// One GET over libcurl's multi interface, driven on the calling thread: opening runs
// the transfer until the final answer's headers are in, each read until more of the
// body is there. The layer watches the stall and total time-outs itself, so that they
// can change while a request runs.
#include "platform/net/net_internal.h"

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_system.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

bool starts_with_nocase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file of CAs to trust besides the system's: the variables OpenSSL's and curl's own
// tools read, the usual way to add one.
const char* extra_ca_file() {
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

std::string encoded_url_tail(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The URL as curl gets it: the scheme in lower case (https with the secure flag), and
// the rest encoded by encoded_url_tail. Empty when the scheme is neither http nor https.
std::string prepared_url(const std::wstring& url, bool secure) {
  const std::string text = win32::wstring_to_utf8(url);
  const size_t colon = text.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = text.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return {};
  if (secure) scheme = "https";
  return scheme + encoded_url_tail(text.substr(colon));
}

// Extra request lines, split at their line ends; empty lines are dropped.
curl_slist* header_lines(const std::wstring& wide) {
  const std::string text = win32::wstring_to_utf8(wide);
  curl_slist* list = nullptr;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) list = curl_slist_append(list, text.substr(start, end - start).c_str());
    start = end + 1;
  }
  return list;
}

DWORD error_of(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_FILESIZE_EXCEEDED: return ERROR_FILE_TOO_LARGE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    // curl ends an answer whose header lines pass its bound (100 KB) as out of memory:
    // that is the server's fault, and a real shortage of memory there is too rare to
    // tell apart. Newer curls name it CURLE_TOO_LARGE (100).
    case CURLE_OUT_OF_MEMORY:
    case static_cast<CURLcode>(100): return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

size_t on_header(char* data, size_t size, size_t count, void* opaque) {
  auto* r = static_cast<Request*>(opaque);
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  r->last_byte = Clock::now();
  if (starts_with_nocase(line, "HTTP/")) {  // a new answer: the next one after a redirect
    const size_t blank = line.find(' ');
    r->status = blank == std::string::npos ? 0 : std::atol(line.c_str() + blank + 1);
    r->has_location = false;
    r->location.clear();
    r->has_content_length = false;
    r->content_length.clear();
  } else if (starts_with_nocase(line, "Location:")) {
    r->has_location = true;
    r->location = trimmed(line.substr(9));
  } else if (starts_with_nocase(line, "Content-Length:")) {
    r->has_content_length = true;
    r->content_length = trimmed(line.substr(15));
  } else if (line.empty()) {
    const bool interim = r->status >= 100 && r->status < 200;
    const bool followed = r->follow_redirects && r->status >= 300 && r->status < 400 && r->has_location;
    // curl answers a challenge with the credentials it has and skips that answer's
    // body: whether this one was final shows by its body, or by the transfer's end.
    const bool challenged = r->credentials && (r->status == 401 || r->status == 407);
    const bool final_answer = !interim && !followed && !challenged;
    // A final answer announced past the cap fails the request before it opens: newer
    // curls (8.14) hand out its headers first and leave CURLOPT_MAXFILESIZE to the body.
    if (final_answer && r->limits.max_bytes && r->has_content_length) {
      char* stop = nullptr;
      const unsigned long long announced = std::strtoull(r->content_length.c_str(), &stop, 10);
      if (stop != r->content_length.c_str() && *stop == '\0' && announced > r->limits.max_bytes) {
        r->too_large = true;
        return 0;  // ends the transfer
      }
    }
    if (final_answer) r->headers_done = true;
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* opaque) {
  auto* r = static_cast<Request*>(opaque);
  const size_t n = size * count;
  r->last_byte = Clock::now();
  r->headers_done = true;  // curl hands out the final answer's body only
  r->received += n;
  if (r->limits.max_bytes && r->received > r->limits.max_bytes) {
    r->too_large = true;
    return 0;  // ends the transfer
  }
  if (r->read_at > 0 && r->read_at >= r->body.size() / 2) {
    r->body.erase(0, r->read_at);
    r->read_at = 0;
  }
  r->body.append(data, n);
  return n;
}

// A thread's stay inside libcurl (see enter_curl).
class CurlScope {
 public:
  CurlScope() : entered_(enter_curl()) {}
  ~CurlScope() {
    if (entered_) leave_curl();
  }
  CurlScope(const CurlScope&) = delete;
  CurlScope& operator=(const CurlScope&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

void fail(Request& r, DWORD error) {
  if (!r.error) r.error = error;
  if (r.running) {
    r.running = false;
    curl_multi_remove_handle(r.multi, r.easy);
  }
}

// Moves the transfer on until `ready()` holds or it ends (well or not). Called inside a
// CurlScope.
void advance(Request& r, const std::function<bool()>& ready) {
  waiting_on(r.multi, true);
  while (r.running && !ready()) {
    int active = 0;
    if (curl_multi_perform(r.multi, &active) != CURLM_OK) {
      fail(r, ERROR_INTERNET_INTERNAL_ERROR);
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(r.multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      const CURLcode rc = msg->data.result;
      if (rc == CURLE_OK) {
        r.running = false;
        curl_multi_remove_handle(r.multi, r.easy);
        if (r.status) r.headers_done = true;  // the last answer was the final one
      } else {
        fail(r, r.too_large ? ERROR_FILE_TOO_LARGE : error_of(rc));
      }
    }
    if (!r.running) break;

    // Looked at before the bytes that came are handed on: a server that never stops
    // sending a little cannot outrun a cancel or the total time-out.
    const Clock::time_point now = Clock::now();
    if (process_exiting()) {
      fail(r, ERROR_INTERNET_CONNECTION_ABORTED);
      break;
    }
    // A close signal waiting for the UI thread cancels a request made there.
    if ((r.limits.cancel && r.limits.cancel->load() != 0) || win32::ui_wait_interrupted()) {
      fail(r, ERROR_INTERNET_OPERATION_CANCELLED);
      break;
    }
    const auto total_end = r.started + std::chrono::milliseconds(r.limits.total_ms);
    if (r.limits.total_ms && now >= total_end) {
      fail(r, ERROR_INTERNET_TIMEOUT);
      break;
    }
    if (ready()) break;
    if (!r.connected) {
      curl_off_t connect_us = 0;
      curl_easy_getinfo(r.easy, CURLINFO_CONNECT_TIME_T, &connect_us);
      // Until the connection stands, only the connect time-out counts.
      if (connect_us > 0) r.connected = true;
      r.last_byte = now;
    }
    auto wait = std::chrono::milliseconds(100);
    if (r.limits.receive_ms) {
      const auto stall_end = r.last_byte + std::chrono::milliseconds(r.limits.receive_ms);
      if (now >= stall_end) {
        fail(r, ERROR_INTERNET_TIMEOUT);
        break;
      }
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(stall_end - now) +
                                std::chrono::milliseconds(1));
    }
    if (r.limits.total_ms)
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(total_end - now) +
                                std::chrono::milliseconds(1));
    curl_multi_poll(r.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  waiting_on(r.multi, false);
}

void set_proxy(CURL* easy, const Session& session) {
  switch (session.access) {
    case INTERNET_OPEN_TYPE_DIRECT:
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
      break;
    case INTERNET_OPEN_TYPE_PROXY:
      curl_easy_setopt(easy, CURLOPT_PROXY, session.proxy.c_str());
      if (!session.bypass.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, session.bypass.c_str());
      break;
    default:
      break;  // curl reads http_proxy, https_proxy and no_proxy itself
  }
}

}  // namespace

Request::~Request() {
  CurlScope scope;
  if (!scope.entered()) return;  // the process is exiting: what it holds goes with it
  if (running) curl_multi_remove_handle(multi, easy);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  curl_slist_free_all(header_list);
}

}  // namespace net

namespace net {

bool send_request(Request& r, LPCWSTR headers, DWORD headers_length) {
  CurlScope scope;
  if (!start_transfers() || !scope.entered()) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  r.multi = curl_multi_init();
  r.easy = curl_easy_init();
  if (!r.multi || !r.easy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  std::wstring lines = r.extra_headers;
  if (headers)
    lines += headers_length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, headers_length);
  r.header_list = header_lines(lines);
  CURL* c = r.easy;
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A secure request stays secure: it never follows a redirect to plain http.
  const bool secure = starts_with_nocase(r.url, "https:");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca_file = extra_ca_file()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A name still being looked up when the transfer ends is left to its thread: else
  // curl waits for the lookup, and a name server that never answers holds a cancel, a
  // time-out and the close as long as the system's resolver tries.
  curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
  if (!r.session->agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, r.session->agent.c_str());
  if (r.header_list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, r.header_list);
  if (r.limits.connect_ms) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.limits.connect_ms));
  if (r.limits.max_bytes)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limits.max_bytes));
  if (r.connection && r.connection->has_credentials) {
    // Only after a challenge, and never to another host, port or scheme than this one
    // (curl's rule while CURLOPT_UNRESTRICTED_AUTH stays off).
    r.credentials = true;
    curl_easy_setopt(c, CURLOPT_USERNAME, r.connection->user_name.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, r.connection->password.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  set_proxy(c, *r.session);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
  if (curl_multi_add_handle(r.multi, c) != CURLM_OK) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  r.running = true;
  r.started = r.last_byte = std::chrono::steady_clock::now();
  advance(r, [&r] { return r.headers_done; });
  if (!r.headers_done) {
    SetLastError(r.error ? r.error : ERROR_HTTP_INVALID_SERVER_RESPONSE);
    return false;
  }
  return true;
}

}  // namespace net

HINTERNET InternetOpenUrlW(HINTERNET session_handle, LPCWSTR url, LPCWSTR headers, DWORD headers_length,
                           DWORD flags, INTERNET_CONTEXT context) {
  auto* session = static_cast<net::Session*>(net::find_handle(session_handle, net::Handle::Kind::session));
  if (!session) return nullptr;
  if (!url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto r = std::make_unique<net::Request>();
  r->url = net::prepared_url(url, (flags & INTERNET_FLAG_SECURE) != 0);
  if (r->url.empty()) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  r->session = session;
  r->limits = session->limits;
  r->follow_redirects = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
  r->sent = true;
  if (!net::send_request(*r, headers, headers_length)) return nullptr;
  return net::add_handle(r.release());
}

BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read) {
  auto* r = static_cast<net::Request*>(net::find_handle(handle, net::Handle::Kind::request));
  if (!r) return FALSE;
  if (!bytes_read || (!buffer && bytes_to_read)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *bytes_read = 0;
  if (!r->sent || !r->headers_done) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  if (!r->error && r->read_at == r->body.size()) {
    net::CurlScope scope;
    if (scope.entered()) net::advance(*r, [r] { return r->read_at < r->body.size(); });
    else r->error = ERROR_INTERNET_CONNECTION_ABORTED;  // exiting: libcurl is not ours any more
  }
  if (r->error == ERROR_FILE_TOO_LARGE) {
    // A body cut off by the cap is no body at all: nothing more of it is handed out.
    r->body.clear();
    r->read_at = 0;
  }
  const size_t n = std::min<size_t>(bytes_to_read, r->body.size() - r->read_at);
  if (n == 0 && r->error) {
    SetLastError(r->error);
    return FALSE;
  }
  if (n) std::memcpy(buffer, r->body.data() + r->read_at, n);
  r->read_at += n;
  *bytes_read = static_cast<DWORD>(n);
  return TRUE;
}
