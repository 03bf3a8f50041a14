// Sessions, options and closing, and the registry of live handles.
#include "platform/net/net_internal.h"

#include "platform/win32/win32_system.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace net {

namespace {

struct Registry {
  std::mutex lock;
  std::condition_variable left;
  std::unordered_set<Handle*> handles;
  std::unordered_set<CURLM*> waiting;  // multis threads wait on now
  int inside = 0;                      // threads inside libcurl now
  bool exiting = false;
};

// Never destroyed: other threads may still close their handles while the process exits.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

std::atomic<bool> g_exiting{false};

// Runs inside exit(): waiting transfers are woken, see the flag and stop; they get a
// moment to do so, and nobody enters libcurl afterwards. One still inside (a handshake
// busy with its certificates, a thread stuck in a file of the system) is no harm:
// curl's TLS library is never torn down. The moment is short, as it comes on top of
// the close's own waits.
void stop_transfers_at_exit() {
  Registry& r = registry();
  std::unique_lock<std::mutex> g(r.lock);
  g_exiting = true;
  r.exiting = true;
  for (CURLM* multi : r.waiting) curl_multi_wakeup(multi);
  r.left.wait_for(g, std::chrono::milliseconds(200), [&] { return r.inside == 0; });
}

std::string utf8_or_empty(LPCWSTR text) { return text ? win32::wstring_to_utf8(text) : std::string(); }

}  // namespace

bool start_transfers() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    // Before curl's TLS library is first set up: its own exit handler would free, on the
    // exiting thread, what a thread leaving a request frees again as that thread ends.
    // The process's end takes it instead.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::atexit(stop_transfers_at_exit);
  });
  return ready && !g_exiting;
}

bool process_exiting() { return g_exiting; }

bool enter_curl() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.exiting) return false;
  ++r.inside;
  return true;
}

void leave_curl() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  --r.inside;
  r.left.notify_all();
}

void waiting_on(CURLM* multi, bool waiting) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (waiting) r.waiting.insert(multi);
  else r.waiting.erase(multi);
}

HINTERNET add_handle(Handle* handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.handles.insert(handle);
  return handle;
}

Handle* find_handle(HINTERNET handle, Handle::Kind kind) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto* h = static_cast<Handle*>(handle);
  if (!handle || !r.handles.count(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (h->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return h;
}

bool close_handle(HINTERNET handle) {
  Registry& r = registry();
  std::vector<Handle*> doomed;
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto* h = static_cast<Handle*>(handle);
    if (!handle || !r.handles.count(h)) return false;
    doomed.push_back(h);
    // What was opened in it goes with it: connections, then requests, so that requests
    // are freed first.
    auto inside = [h](Handle* other) {
      if (other->kind == Handle::Kind::connection) return static_cast<Connection*>(other)->session == h;
      if (other->kind != Handle::Kind::request) return false;
      const auto* request = static_cast<Request*>(other);
      return request->session == h || request->connection == h;
    };
    for (Handle::Kind kind : {Handle::Kind::connection, Handle::Kind::request})
      for (Handle* other : r.handles)
        if (other->kind == kind && inside(other)) doomed.push_back(other);
    for (Handle* d : doomed) r.handles.erase(d);
  }
  // Requests first: their transfers go before the session they belong to.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
  return true;
}

}  // namespace net

using net::Handle;

HINTERNET InternetOpenW(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags) {
  if (flags != 0 || (access_type != INTERNET_OPEN_TYPE_PRECONFIG && access_type != INTERNET_OPEN_TYPE_DIRECT &&
                     access_type != INTERNET_OPEN_TYPE_PROXY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (access_type == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!net::start_transfers()) {
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  auto* session = new net::Session;
  session->agent = net::utf8_or_empty(agent);
  session->access = access_type;
  if (access_type == INTERNET_OPEN_TYPE_PROXY) {
    session->proxy = net::utf8_or_empty(proxy);
    session->bypass = net::utf8_or_empty(proxy_bypass);
  }
  return net::add_handle(session);
}

namespace {

DWORD* limit_of(net::Limits& limits, DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return &limits.connect_ms;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: return &limits.receive_ms;
    case INTERNET_OPTION_TOTAL_TIMEOUT: return &limits.total_ms;
    case INTERNET_OPTION_MAX_RESPONSE_SIZE: return &limits.max_bytes;
    default: return nullptr;
  }
}

Handle* any_handle(HINTERNET handle) {
  for (Handle::Kind kind : {Handle::Kind::session, Handle::Kind::connection, Handle::Kind::request})
    if (Handle* h = net::find_handle(handle, kind)) return h;
  return nullptr;
}

}  // namespace

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID value, DWORD value_length) {
  Handle* h = any_handle(handle);
  if (!h) return FALSE;
  if (option == INTERNET_OPTION_CANCEL_FLAG) {
    if (!value || value_length != sizeof(void*)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    h->limits.cancel = *static_cast<const std::atomic<LONG>* const*>(value);
    return TRUE;
  }
  DWORD* limit = limit_of(h->limits, option);
  if (!limit) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  if (!value || value_length != sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *limit = *static_cast<DWORD*>(value);
  return TRUE;
}

BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID value, LPDWORD value_length) {
  Handle* h = any_handle(handle);
  if (!h) return FALSE;
  DWORD* limit = limit_of(h->limits, option);
  if (!limit) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  if (!value_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!value || *value_length < sizeof(DWORD)) {
    *value_length = sizeof(DWORD);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(value) = *limit;
  *value_length = sizeof(DWORD);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  if (net::close_handle(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
