// The receiving end of the hand-off: each top-level window of a program class
// listens on a Unix socket in the private folder. A listener thread takes one
// request at a time from processes of our own user and has the UI thread deliver it
// (WM_COPYDATA through SendMessageW, or the title for FindWindowW), then answers.
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_owner_checks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace win32 {
namespace {

// One request handed to the UI thread. Guarded by its listener's lock.
struct Delivery {
  bool started = false;    // the UI thread took it
  bool done = false;
  bool abandoned = false;  // the listener stopped waiting before the UI thread took it
  LRESULT result = 0;
  std::string title;
};

struct Listener {
  HWND hwnd = nullptr;
  std::string path;
  int fd = -1;
  int wake[2] = {-1, -1};  // written to stop the thread
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool finished = false;
  std::shared_ptr<Delivery> current;
  std::thread thread;

  ~Listener() {
    for (int f : {fd, wake[0], wake[1]})
      if (f >= 0) close(f);
  }
};

std::mutex g_listeners_lock;
std::map<HWND, std::shared_ptr<Listener>>& listeners() {
  static auto* map = new std::map<HWND, std::shared_ptr<Listener>>;
  return *map;
}
std::atomic<unsigned> g_sequence{0};

// Sockets of windows still open when the process exits go with it.
void remove_sockets_at_exit() {
  if (!g_listeners_lock.try_lock()) return;
  for (auto& [hwnd, listener] : listeners()) unlink(listener->path.c_str());
  g_listeners_lock.unlock();
}

// Runs on the UI thread.
void deliver(const std::shared_ptr<Listener>& listener, const std::shared_ptr<Delivery>& delivery,
             const ipc::RequestHeader& request, std::vector<unsigned char>& body) {
  SORVELIN_EXPECT_UI_THREAD();
  {
    std::lock_guard<std::mutex> lock(listener->lock);
    if (listener->stopping || delivery->abandoned) return;
    delivery->started = true;
  }
  LRESULT result = 0;
  std::string title;
  if (IsWindow(listener->hwnd)) {
    if (request.kind == ipc::kCopyData) {
      COPYDATASTRUCT cds{};
      cds.dwData = static_cast<ULONG_PTR>(request.data);
      cds.cbData = static_cast<DWORD>(request.size);
      cds.lpData = request.size ? body.data() : nullptr;
      result = SendMessageW(listener->hwnd, WM_COPYDATA, static_cast<WPARAM>(request.wparam),
                            reinterpret_cast<LPARAM>(&cds));
    } else {
      std::wstring text(static_cast<size_t>(GetWindowTextLengthW(listener->hwnd)) + 1, L'\0');
      text.resize(static_cast<size_t>(GetWindowTextW(listener->hwnd, text.data(),
                                                     static_cast<int>(text.size()))));
      title = wstring_to_utf8(text);
      result = 1;
    }
  }
  std::lock_guard<std::mutex> lock(listener->lock);
  delivery->done = true;
  delivery->result = result;
  delivery->title = std::move(title);
  listener->changed.notify_all();
}

void serve_connection(const std::shared_ptr<Listener>& listener, int connection) {
  // Only our own user's processes get through, and not a byte of theirs is read first.
  unsigned uid = 0;
  if (!ipc::peer_uid(connection, &uid) || uid != geteuid()) return;
  const int stop = listener->wake[0];
  const int64_t deadline = ipc::now_ms() + ipc::timeout_ms();
  ipc::RequestHeader request{};
  auto body = std::make_shared<std::vector<unsigned char>>();
  std::string token;
  if (ipc::read_request(connection, deadline, stop, &request, body.get(), &token) != ipc::Io::Done)
    return;

  auto delivery = std::make_shared<Delivery>();
  {
    std::lock_guard<std::mutex> lock(listener->lock);
    listener->current = delivery;
  }
  post_ui_task([listener, delivery, request, body, token] {
    if (!token.empty()) set_received_activation_token(token);
    deliver(listener, delivery, request, *body);
  });

  std::unique_lock<std::mutex> lock(listener->lock);
  // A UI thread that does not take the request in time loses it: the sender has given
  // up by then. Once taken, the handler's answer is waited for, also when the window
  // is closing meanwhile (the handler itself may have closed it).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ipc::timeout_ms());
  while (!delivery->done) {
    if (delivery->started) {
      listener->changed.wait(lock);
    } else if (listener->stopping ||
               listener->changed.wait_until(lock, give_up) == std::cv_status::timeout) {
      if (!delivery->started) {
        delivery->abandoned = true;
        listener->current.reset();
        return;
      }
    }
  }
  listener->current.reset();
  ipc::AnswerHeader answer{ipc::kMagic, request.kind, static_cast<int64_t>(delivery->result),
                           delivery->title.size()};
  const std::string title = delivery->title;
  lock.unlock();
  const int64_t answer_deadline = ipc::now_ms() + 2000;
  if (ipc::write_all(connection, &answer, sizeof answer, answer_deadline) == ipc::Io::Done && !title.empty())
    ipc::write_all(connection, title.data(), title.size(), answer_deadline);
}

void serve(std::shared_ptr<Listener> listener) {
  for (;;) {
    pollfd fds[2] = {{listener->fd, POLLIN, 0}, {listener->wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents & (POLLERR | POLLNVAL)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int connection = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;
    serve_connection(listener, connection);
    close(connection);
  }
  std::lock_guard<std::mutex> lock(listener->lock);
  listener->finished = true;
  listener->changed.notify_all();
}

// Binds under a temporary name and moves the socket into place only once it listens,
// so a socket found under its real name that refuses connections is a dead one.
bool start_listening(Listener& listener, const std::string& folder, const std::string& class_part) {
  const unsigned sequence = ++g_sequence;
  const std::string tail = "." + std::to_string(getpid()) + "." + std::to_string(sequence);
  listener.path = folder + "/" + class_part + tail + ".sock";
  const std::string temporary = folder + "/.new" + tail;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (listener.path.size() >= sizeof address.sun_path || temporary.size() >= sizeof address.sun_path)
    return false;
  std::strcpy(address.sun_path, temporary.c_str());
  listener.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener.fd < 0) return false;
  unlink(temporary.c_str());
  if (bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  if (chmod(temporary.c_str(), 0600) != 0 || listen(listener.fd, 16) != 0 ||
      rename(temporary.c_str(), listener.path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return pipe2(listener.wake, O_CLOEXEC) == 0;
}

}  // namespace

void ipc_window_created(Window* window) {
  if (!window || !window->handle || !window->window_class) return;
  const std::string folder = ipc_private_folder();
  if (folder.empty()) return;
  const std::string class_part = ipc::socket_class_part(folder, window->window_class->name);
  if (class_part.empty()) return;
  auto listener = std::make_shared<Listener>();
  listener->hwnd = window->handle;
  if (!start_listening(*listener, folder, class_part)) {
    if (!listener->path.empty()) unlink(listener->path.c_str());
    return;
  }
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(remove_sockets_at_exit); });
  std::lock_guard<std::mutex> lock(g_listeners_lock);
  if (listeners().count(window->handle)) {
    unlink(listener->path.c_str());
    return;
  }
  listener->thread = std::thread(serve, listener);
  listeners()[window->handle] = listener;
}

void ipc_window_destroyed(Window* window) {
  if (!window) return;
  std::shared_ptr<Listener> listener;
  {
    std::lock_guard<std::mutex> lock(g_listeners_lock);
    auto it = listeners().find(window->handle);
    if (it == listeners().end()) return;
    listener = it->second;
    listeners().erase(it);
  }
  unlink(listener->path.c_str());
  bool in_handler = false;
  {
    std::lock_guard<std::mutex> lock(listener->lock);
    listener->stopping = true;
    in_handler = listener->current && listener->current->started && !listener->current->done;
    listener->changed.notify_all();
  }
  const char byte = 1;
  (void)!write(listener->wake[1], &byte, 1);
  // Called from the handler of a request, the thread can only finish after we return:
  // it is let go and ends by itself.
  bool finished = false;
  if (!in_handler) {
    std::unique_lock<std::mutex> lock(listener->lock);
    finished = listener->changed.wait_for(lock, std::chrono::seconds(2),
                                          [&] { return listener->finished; });
  }
  if (finished) {
    listener->thread.join();
  } else {
    listener->thread.detach();
  }
}

}  // namespace win32
