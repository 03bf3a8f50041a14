// The connection path of a GET: a connection to one server (with the credentials for
// its challenges), a request for a path on it, sending it, and the answer's status.
#include "platform/net/net_internal.h"

#include "platform/win32/win32_system.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>

namespace net {

namespace {

// The characters a host name may hold: letters, digits, '-', '.' and '_'. Anything else, such as
// '@', '/', '%' or a blank, makes url_host refuse the host.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool is_ipv6_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The host as it goes into a URL, or empty when it is no name or address: nothing in it
// may add a port, user information or a path to what curl is given.
std::string url_host(const std::string& host) {
  std::string bare = host;
  // The brackets are stripped first, so "[::1]" and "::1" take the same checks. A lone '[' or ']'
  // stays in and fails a check below.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (bare.empty()) return {};
  // Any colon sends the host to the IPv6 check. "example.com:8080" has one colon and gives empty;
  // "::1" has two colons and only allowed characters, so it gives "[::1]".
  if (bare.find(':') != std::string::npos) {
    // An IPv6 address has two colons at least; "name:port" is no host.
    if (std::count(bare.begin(), bare.end(), ':') < 2 || !std::all_of(bare.begin(), bare.end(), is_ipv6_char))
      return {};
    return "[" + bare + "]";
  }
  // host != bare refuses a bracketed name such as "[example.com]", because brackets are taken for
  // IPv6 only.
  if (host != bare || !std::all_of(bare.begin(), bare.end(), is_name_char)) return {};
  return bare;
}

}  // namespace

Connection::~Connection() {
  // The password does not outlive the handle in freed memory.
  std::fill(password.begin(), password.end(), '\0');
  std::fill(user_name.begin(), user_name.end(), '\0');
}

}  // namespace net

HINTERNET InternetConnectW(HINTERNET session_handle, LPCWSTR server, INTERNET_PORT port, LPCWSTR user_name,
                           LPCWSTR password, DWORD service, DWORD flags, INTERNET_CONTEXT context) {
  // find_handle has already set the last error when it returns null.
  auto* session = static_cast<net::Session*>(net::find_handle(session_handle, net::Handle::Kind::session));
  if (!session) return nullptr;
  // Only an empty server fails here. A server that is no name or address is still accepted; it
  // fails only when its request is sent.
  if (!server || !*server || service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* connection = new net::Connection;
  connection->session = session;
  // The limits are copied now, so options set on the session later do not reach this connection.
  connection->limits = session->limits;
  connection->host = win32::wstring_to_utf8(server);
  connection->port = port;
  if (user_name) connection->user_name = win32::wstring_to_utf8(user_name);
  if (password) connection->password = win32::wstring_to_utf8(password);
  // A null and an empty text count alike; credentials are used when either one is non-empty.
  connection->has_credentials = !connection->user_name.empty() || !connection->password.empty();
  return net::add_handle(connection);
}

HINTERNET HttpOpenRequestW(HINTERNET connection_handle, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* accept_types, DWORD flags, INTERNET_CONTEXT context) {
  auto* connection =
      static_cast<net::Connection*>(net::find_handle(connection_handle, net::Handle::Kind::connection));
  if (!connection) return nullptr;
  // A null or empty verb means GET.
  if (verb && *verb && std::wcscmp(verb, L"GET") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The request stays owned here until add_handle takes it, so it is freed if anything between
  // throws.
  auto r = std::make_unique<net::Request>();
  r->session = connection->session;
  r->connection = connection;
  r->limits = connection->limits;
  r->follow_redirects = !(flags & INTERNET_FLAG_NO_AUTO_REDIRECT);

  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  const std::string host = net::url_host(connection->host);
  // A bad host does not fail the open. The handle is made with an empty url, and HttpSendRequestW
  // reports url_error.
  if (host.empty()) {
    r->url_error = ERROR_INTERNET_NAME_NOT_RESOLVED;
  } else {
    const unsigned port = connection->port != INTERNET_INVALID_PORT_NUMBER
                              ? connection->port
                              : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string path = object && *object ? win32::wstring_to_utf8(object) : std::string("/");
    // Without this, "a" would join the port as ":80a"; with it, the path is "/a".
    if (path[0] != '/') path.insert(path.begin(), '/');
    r->url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
             net::encoded_url_tail(path);
  }
  if (accept_types && *accept_types) {
    std::wstring line = L"Accept: ";
    for (LPCWSTR* type = accept_types; *type; ++type)
      line += (type == accept_types ? L"" : L", ") + std::wstring(*type);
    r->extra_headers += line + L"\r\n";
  }
  if (referrer && *referrer) r->extra_headers += L"Referer: " + std::wstring(referrer) + L"\r\n";
  return net::add_handle(r.release());
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length) {
  auto* r = static_cast<net::Request*>(net::find_handle(request, net::Handle::Kind::request));
  if (!r) return FALSE;
  // sent is set before the url is checked, so a second call fails with the handle-state error even
  // when the first call failed.
  if (r->sent) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // A null pointer, or a zero length, passes.
  if (optional && optional_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  r->sent = true;
  if (r->url.empty()) {
    SetLastError(r->url_error);
    return FALSE;
  }
  return net::send_request(*r, headers, headers_length) ? TRUE : FALSE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length, LPDWORD index) {
  auto* r = static_cast<net::Request*>(net::find_handle(request, net::Handle::Kind::request));
  if (!r) return FALSE;
  // buffer_length is required because the needed size is reported through it.
  if (!buffer_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This also covers a send that failed before the final headers came in.
  if (!r->sent || !r->headers_done) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // The low 16 bits choose the line; flags such as HTTP_QUERY_FLAG_NUMBER sit above them.
  const DWORD level = info_level & 0xFFFF;
  // The status is always known once the headers are in. The other two lines are known only if the
  // answer had them, and the Location only as text. Each line exists once, so an index above 0 is
  // not found.
  const bool known = level == HTTP_QUERY_STATUS_CODE || (level == HTTP_QUERY_CONTENT_LENGTH && r->has_content_length) ||
                     (level == HTTP_QUERY_LOCATION && r->has_location && !(info_level & HTTP_QUERY_FLAG_NUMBER));
  if (!known || (index && *index > 0)) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (level != HTTP_QUERY_STATUS_CODE) {
    const std::string& value = level == HTTP_QUERY_LOCATION ? r->location : r->content_length;
    if (info_level & HTTP_QUERY_FLAG_NUMBER) {
      // The checks run in order, so stoull only sees one to ten digits and cannot throw.
      // "4294967296" has ten digits but is over 0xFFFFFFFF, so it is refused.
      if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(value) > 0xFFFFFFFFull) {
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return FALSE;
      }
      // When the buffer is too small, the size needed is written back so the caller can call
      // again.
      if (!buffer || *buffer_length < sizeof(DWORD)) {
        *buffer_length = sizeof(DWORD);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      *static_cast<DWORD*>(buffer) = static_cast<DWORD>(std::stoull(value));
      *buffer_length = sizeof(DWORD);
    } else {
      const std::wstring text = win32::utf8_to_wstring(value);
      // The needed size counts the NUL, but the length returned does not. "1234" needs 5 *
      // sizeof(wchar_t) and reports 4 * sizeof(wchar_t).
      const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
      if (!buffer || *buffer_length < needed) {
        *buffer_length = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::wcscpy(static_cast<wchar_t*>(buffer), text.c_str());
      *buffer_length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    }
    // The index moves past the only value, so the next call with it fails with
    // ERROR_HTTP_HEADER_NOT_FOUND.
    if (index) ++*index;
    return TRUE;
  }
  if (info_level & HTTP_QUERY_FLAG_NUMBER) {
    if (!buffer || *buffer_length < sizeof(DWORD)) {
      *buffer_length = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(r->status);
    *buffer_length = sizeof(DWORD);
  } else {
    // A status of 404 gives L"404".
    const std::wstring text = std::to_wstring(r->status);
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    if (!buffer || *buffer_length < needed) {
      *buffer_length = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::wcscpy(static_cast<wchar_t*>(buffer), text.c_str());
    *buffer_length = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  }
  if (index) ++*index;
  return TRUE;
}
