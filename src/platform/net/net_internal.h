// The layer's handles: sessions, connections to a server and the requests opened in
// them, and the registry that tells a live handle from a stale or foreign pointer.
#pragma once

#include "platform/net/net_internet.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace net {

struct Limits {
  DWORD connect_ms = INTERNET_DEFAULT_CONNECT_TIMEOUT_MS;
  DWORD receive_ms = INTERNET_DEFAULT_RECEIVE_TIMEOUT_MS;
  DWORD total_ms = INTERNET_DEFAULT_TOTAL_TIMEOUT_MS;
  DWORD max_bytes = INTERNET_DEFAULT_MAX_RESPONSE_SIZE;
  const std::atomic<LONG>* cancel = nullptr;  // see INTERNET_OPTION_CANCEL_FLAG
};

struct Session;

struct Handle {
  enum class Kind { session, connection, request };
  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;
  Kind kind;
  Limits limits;
};

struct Session : Handle {
  Session() : Handle(Kind::session) {}
  std::string agent;
  DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy, bypass;
};

struct Connection : Handle {
  Connection() : Handle(Kind::connection) {}
  ~Connection() override;
  Session* session = nullptr;
  std::string host;  // as given; checked when a request is sent
  INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
  bool has_credentials = false;
  std::string user_name, password;
};

struct Request : Handle {
  Request() : Handle(Kind::request) {}
  ~Request() override;
  Session* session = nullptr;
  Connection* connection = nullptr;  // null for InternetOpenUrlW
  std::string url;                   // what curl is given; empty: refused at send
  DWORD url_error = 0;               // why it is empty
  std::wstring extra_headers;        // from HttpOpenRequestW, sent before the caller's
  bool sent = false;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  bool follow_redirects = true;

  std::string body;  // received and not yet read, from read_at on
  size_t read_at = 0;
  unsigned long long received = 0;
  long status = 0;
  bool has_location = false;
  // The final answer's Location and Content-Length, as sent (blanks around them cut).
  std::string location;
  bool has_content_length = false;
  std::string content_length;
  bool headers_done = false;  // the final answer's headers are in
  bool credentials = false;   // a 401 may be answered with them, so it may not be final
  bool running = false;
  bool connected = false;
  bool too_large = false;
  DWORD error = 0;  // once set, every later read fails with it
  std::chrono::steady_clock::time_point started, last_byte;
};

// Blanks, control characters and bytes outside ASCII percent-encoded, so that nothing
// in a URL can end the request line.
std::string encoded_url_tail(const std::string& text);
// Starts the request's transfer (its url, limits and credentials set) and runs it until
// the final answer's headers are in; false with the last error set otherwise.
bool send_request(Request& r, LPCWSTR headers, DWORD headers_length);

// Takes ownership; the pointer is the handle.
HINTERNET add_handle(Handle* handle);
// The live handle of this kind, or null (and the last error set).
Handle* find_handle(HINTERNET handle, Handle::Kind kind);
// Forgets and frees it; requests of a closed session go with it.
bool close_handle(HINTERNET handle);

// libcurl's global state, made once; false once the process is exiting.
bool start_transfers();
bool process_exiting();
// Around every use of libcurl: the exit handlers wait a moment for the threads inside
// it, and once they run nobody may enter. enter_curl is false then.
bool enter_curl();
void leave_curl();
// While a thread waits on `multi`, the exit handlers can wake it.
void waiting_on(CURLM* multi, bool waiting);

}  // namespace net
