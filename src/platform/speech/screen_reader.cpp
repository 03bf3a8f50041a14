#include "platform/speech/screen_reader.h"

#include "platform/speech/speech_log.h"
#include "platform/speech/speech_server_spawn.h"
#include "platform/speech/speech_socket_identity.h"
#include "platform/speech/ssip_connection.h"
#include "platform/posix/owner_checks.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = SsipConnection::Clock;
using std::chrono::milliseconds;

// The longest one exchange with the server may take before the server is dropped. A
// busy daemon (a screen reader speaking on it) answers a second or two late: slow, not gone.
constexpr milliseconds kExchangeLimit{5000};
constexpr milliseconds kSpawnLimit{3000};
// A server is started at most this often, so one that dies at once is not started in a loop.
constexpr milliseconds kSpawnInterval{5000};
// A server that failed an exchange is asked again after this, then after twice as long, and
// so on; at once when a new server took its socket.
constexpr milliseconds kFirstRetry{3000};
constexpr milliseconds kLongestRetry{30000};
// A text that finds no server waits this long for one to come, looked for this often.
constexpr milliseconds kWaitForServer{1500};
constexpr milliseconds kLookAgain{200};
// Of the time the end of the program gives the thread, what is kept for a wait on the
// server that is cut short; the rest is for silencing the server and leaving.
constexpr milliseconds kAbandonLimit{100};
// Texts waiting behind a slow server: the oldest go first.
constexpr size_t kMostWaiting = 32;

struct Request {
  bool cancel = false;
  std::string text;
  std::string language;  // at the time it was said
  Clock::time_point said{};
};

struct SpeechThread {
  OwnedMutex lock;
  std::condition_variable_any work;
  std::condition_variable_any ended;
  std::deque<Request> requests;
  std::string client_name;
  std::string language;
  bool running = false;
  bool stopping = false;
  bool finished = false;
  Clock::time_point stop_deadline;
  std::thread thread;
  int wake_fd = -1;
  bool exit_hook = false;
};

// Left to the end of the process: a producer may still call while it exits.
SpeechThread& kit() {
  static auto* state = new SpeechThread;
  return *state;
}

// False once the thread has found no server, until it finds one again.
std::atomic<bool> g_server_there{true};

// What only the speech thread touches.
struct ServerState {
  SsipConnection connection;
  SocketIdentity connected_socket;  // what the connection was made to
  Clock::time_point retry_at{};
  SocketIdentity failed_socket;  // what failed; another there is asked at once
  milliseconds backoff = kFirstRetry;
  bool spawned = false;
  Clock::time_point spawned_at{};
  explicit ServerState(int wake_fd) : connection(wake_fd) {}
};

Clock::time_point capped(Clock::time_point deadline) {
  SpeechThread& k = kit();
  std::lock_guard<OwnedMutex> hold(k.lock);
  if (k.stopping && k.stop_deadline < deadline) deadline = k.stop_deadline;
  return deadline;
}

Clock::time_point exchange_deadline() { return capped(Clock::now() + kExchangeLimit); }

void drop_server(ServerState& server) {
  server.connection.close();
  server.retry_at = Clock::now() + server.backoff;
  server.failed_socket = server.connected_socket;
  server.backoff = std::min(server.backoff * 2, kLongestRetry);
  g_server_there = false;
}

bool may_spawn(const ServerState& server) {
  return !server.spawned || Clock::now() - server.spawned_at >= kSpawnInterval;
}

bool connect_server(ServerState& server, const std::string& client_name) {
  const SpeechServerAddress address = speech_server_address();
  if (Clock::now() < server.retry_at && socket_identity(address) == server.failed_socket) return false;
  server.connected_socket = socket_identity(address);
  SsipConnection::Result result = server.connection.open(address, client_name, exchange_deadline());
  // Nobody at the desktop's own place: start the server there, as screen readers do, and
  // again when it died. An address given in SPEECHD_ADDRESS belongs to whoever gave it.
  if (result == SsipConnection::Result::refused && !address.given && may_spawn(server)) {
    server.spawned = true;
    server.spawned_at = Clock::now();
    if (spawn_speech_server(address, kit().wake_fd, capped(Clock::now() + kSpawnLimit))) {
      server.connected_socket = socket_identity(address);
      result = server.connection.open(address, client_name, exchange_deadline());
    }
  }
  if (result == SsipConnection::Result::refused) {
    // Nobody there costs nothing to ask again: no waiting before the next try.
    g_server_there = false;
    return false;
  }
  if (result != SsipConnection::Result::ok) {
    drop_server(server);
    return false;
  }
  server.backoff = kFirstRetry;
  server.retry_at = {};
  g_server_there = true;
  return true;
}

// False when there was no server to take the request.
bool handle(ServerState& server, const Request& request, const std::string& client_name) {
  if (!server.connection.is_open()) {
    // Nothing is being said on a connection we do not have.
    if (request.cancel) return true;
    if (!connect_server(server, client_name)) return false;
  }
  const Clock::time_point deadline = exchange_deadline();
  const bool answered = request.cancel ? server.connection.cancel(deadline)
                                       : server.connection.speak(request.text, request.language, deadline);
  if (!answered) drop_server(server);
  return answered;
}

void thread_body() {
  SpeechThread& k = kit();
  ServerState server(k.wake_fd);
  std::optional<Request> held;  // a text waiting for a server to come
  for (;;) {
    Request request;
    std::string client_name;
    {
      std::unique_lock<OwnedMutex> hold(k.lock);
      if (held) {
        k.work.wait_for(hold, kLookAgain, [&] { return !k.requests.empty() || k.stopping; });
        // At the end it is not said; after an interrupt, what replaced it is.
        if (k.stopping || (!k.requests.empty() && k.requests.front().cancel)) held.reset();
      }
      if (held) {
        request = std::move(*held);
        held.reset();
      } else {
        k.work.wait(hold, [&] { return !k.requests.empty() || k.stopping; });
        if (k.requests.empty()) break;
        request = std::move(k.requests.front());
        k.requests.pop_front();
        // At the end only silencing is left to do.
        if (k.stopping && !request.cancel) continue;
      }
      client_name = k.client_name.empty() ? program_invocation_short_name : k.client_name;
    }
    if (!handle(server, request, client_name) && !request.cancel && Clock::now() - request.said < kWaitForServer)
      held = std::move(request);
  }
  if (server.connection.is_open()) server.connection.quit(std::min(exchange_deadline(), Clock::now() + kAbandonLimit));
  std::lock_guard<OwnedMutex> hold(k.lock);
  k.finished = true;
  k.ended.notify_all();
}

void shutdown_at_exit() { screen_reader_shutdown(); }

// Under the lock.
void start_thread_if_needed(SpeechThread& k) {
  SORVELIN_EXPECT_HELD(k.lock);
  if (k.running) return;
  if (k.wake_fd < 0) k.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  uint64_t drained;
  while (k.wake_fd >= 0 && ::read(k.wake_fd, &drained, sizeof drained) > 0) {
  }
  k.stopping = false;
  k.finished = false;
  k.running = true;
  k.thread = std::thread(thread_body);
  // Named before anyone can look, so a test can tell it from threads that must end.
  pthread_setname_np(k.thread.native_handle(), "speech");
  if (!k.exit_hook) {
    k.exit_hook = true;
    // Before the statics made so far go: the thread must not outlive them.
    std::atexit(shutdown_at_exit);
  }
}

void push(Request request, bool interrupt) {
  SpeechThread& k = kit();
  std::lock_guard<OwnedMutex> hold(k.lock);
  start_thread_if_needed(k);
  if (interrupt) k.requests.clear();
  if (interrupt || request.cancel) {
    Request cancel;
    cancel.cancel = true;
    k.requests.push_back(std::move(cancel));
  }
  if (!request.cancel) {
    request.language = k.language;
    request.said = Clock::now();
    k.requests.push_back(std::move(request));
    size_t texts = 0;
    for (const Request& r : k.requests) texts += r.cancel ? 0 : 1;
    if (texts > kMostWaiting)
      for (auto it = k.requests.begin(); it != k.requests.end(); ++it)
        if (!it->cancel) {
          k.requests.erase(it);
          break;
        }
  }
  k.work.notify_one();
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool screen_reader_say(const std::string& utf8_text, bool interrupt) {
  speech_log_say(utf8_text, interrupt);
  Request request;
  request.text = utf8_text;
  push(std::move(request), interrupt);
  return g_server_there;
}

bool screen_reader_say(const wchar_t* text, bool interrupt) {
  std::string utf8;
  for (const wchar_t* p = text ? text : L""; *p; ++p) append_utf8(utf8, static_cast<char32_t>(*p));
  return screen_reader_say(utf8, interrupt);
}

void screen_reader_set_client_name(const std::string& name) {
  SpeechThread& k = kit();
  std::lock_guard<OwnedMutex> hold(k.lock);
  k.client_name = name;
}

void screen_reader_set_language(const std::string& code) {
  std::string word;
  // One word of the command line: nothing the server could read as more.
  for (char c : code)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_') word += c;
  SpeechThread& k = kit();
  std::lock_guard<OwnedMutex> hold(k.lock);
  k.language = word;
}

bool screen_reader_stop() {
  speech_log_stop();
  SpeechThread& k = kit();
  {
    std::lock_guard<OwnedMutex> hold(k.lock);
    // Before anything was said there is nothing to silence.
    if (!k.running) return g_server_there;
  }
  Request cancel;
  cancel.cancel = true;
  push(std::move(cancel), true);
  return g_server_there;
}

void screen_reader_shutdown(unsigned ms) {
  SpeechThread& k = kit();
  std::unique_lock<OwnedMutex> hold(k.lock);
  if (!k.running) return;
  const milliseconds limit{ms};
  const milliseconds abandon = std::min(kAbandonLimit, limit / 2);
  k.stopping = true;
  k.stop_deadline = Clock::now() + (limit - abandon);
  k.work.notify_one();
  if (!k.ended.wait_until(hold, k.stop_deadline, [&] { return k.finished; })) {
    // A wait on the server that outlasts the limit is ended at once.
    const uint64_t one = 1;
    if (k.wake_fd >= 0) (void)!::write(k.wake_fd, &one, sizeof one);
    k.ended.wait_for(hold, abandon, [&] { return k.finished; });
  }
  std::thread thread = std::move(k.thread);
  const bool finished = k.finished;
  k.running = false;
  k.requests.clear();
  hold.unlock();
  if (finished)
    thread.join();
  else
    thread.detach();  // never seen: every wait of the thread ends on the wake
}
