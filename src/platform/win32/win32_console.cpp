// Console control handlers over SIGINT, SIGHUP and SIGTERM. The signal handler only
// writes the signal's number into a pipe; the UI thread watches the pipe and runs the
// program's handlers as a task of its queue, so they may do whatever a window
// procedure may.
#include "platform/win32/win32_console.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_owner_checks.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

int slot_of(int signal_number) {
  switch (signal_number) {
    case SIGINT: return 0;
    case SIGHUP: return 1;
    default: return 2;
  }
}

DWORD event_of(int signal_number) {
  switch (signal_number) {
    case SIGINT: return CTRL_C_EVENT;
    case SIGHUP: return CTRL_CLOSE_EVENT;
    default: return CTRL_SHUTDOWN_EVENT;
  }
}

struct ConsoleState {
  OwnedMutex lock;
  std::vector<PHANDLER_ROUTINE> handlers;  // in the order added
  bool ignore_ctrl_c = false;
  bool catching = false;  // our signal handler is installed
  bool holding = false;   // caught before anyone listens: they wait for the first handler
  bool watched = false;   // the UI thread watches the pipe, or is asked to
};

// Never destroyed: a signal may come while the process exits.
ConsoleState& state() {
  static auto* s = new ConsoleState;
  return *s;
}

int g_pipe[2] = {-1, -1};
// Set by the signal handler, cleared when the UI thread takes the signal.
std::atomic<int> g_waiting[3];
// ConsoleState::ignore_ctrl_c as the signal's waiters read it, without the lock.
std::atomic<bool> g_ignoring_ctrl_c{false};
QSocketNotifier* g_notifier = nullptr;  // UI thread; lives as long as the process

static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

// Built at each call: it is also used before any start-up code has run.
sigset_t console_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kSignals) sigaddset(&set, signal_number);
  return set;
}

void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// The default effect, as if nobody had caught the signal.
void end_by_signal(int signal_number) {
  set_disposition(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (g_waiting[slot_of(signal_number)].exchange(1) != 0) {
    // The first one still waits for the UI thread: it is stuck, so this one ends the
    // process. The signal is blocked while we run and comes back as we return.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  } else {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    (void)!write(g_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// UI thread.
void deliver(int signal_number) {
  SORVELIN_EXPECT_UI_THREAD();
  g_waiting[slot_of(signal_number)].store(0);
  std::vector<PHANDLER_ROUTINE> handlers;
  {
    std::lock_guard<OwnedMutex> hold(state().lock);
    if (signal_number == SIGINT && state().ignore_ctrl_c) return;
    handlers = state().handlers;
  }
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if ((*it)(event_of(signal_number))) return;
  end_by_signal(signal_number);
}

void read_pipe() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t got = read(g_pipe[0], bytes, sizeof bytes);
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) {
      const int signal_number = bytes[i];
      win32::post_ui_task([signal_number] { deliver(signal_number); });
    }
  }
}

void watch_pipe() {
  if (g_notifier) return;
  g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(g_notifier, &QSocketNotifier::activated, [] { read_pipe(); });
}

// With the lock held: catches the signals while anyone listens, and leaves them to
// their default effect otherwise, so an unheard signal ends the process at once. While
// held, they are caught and only written down until the first handler comes.
void update_catching() {
  ConsoleState& s = state();
  SORVELIN_EXPECT_HELD(s.lock);
  const bool listening = !s.handlers.empty() || s.ignore_ctrl_c;
  const bool wanted = listening || s.holding;
  if (wanted && g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  if (listening && !s.watched) {
    s.watched = true;
    if (win32::on_ui_thread()) watch_pipe();
    else win32::post_ui_task(watch_pipe);
  }
  if (wanted == s.catching) return;
  s.catching = wanted;
  for (int signal_number : kSignals) set_disposition(signal_number, wanted ? on_signal : SIG_DFL);
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  std::lock_guard<OwnedMutex> hold(state().lock);
  ConsoleState& s = state();
  if (!handler) {
    s.ignore_ctrl_c = add != FALSE;
    g_ignoring_ctrl_c = s.ignore_ctrl_c;
  } else if (add) {
    s.handlers.push_back(handler);
  } else {
    auto it = std::find(s.handlers.rbegin(), s.handlers.rend(), handler);
    if (it == s.handlers.rend()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.handlers.erase(std::next(it).base());
  }
  update_catching();
  return TRUE;
}

namespace win32 {

void hold_console_signals() {
  std::lock_guard<OwnedMutex> hold(state().lock);
  state().holding = true;
  update_catching();
  // Blocked since the program was loaded; one that came meanwhile is caught now.
  const sigset_t held = console_signals();
  if (state().catching) pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void block_console_signals() {
  const sigset_t held = console_signals();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

bool ui_wait_interrupted() {
  if (!on_ui_thread()) return false;
  if (g_waiting[slot_of(SIGHUP)].load() || g_waiting[slot_of(SIGTERM)].load()) return true;
  return g_waiting[slot_of(SIGINT)].load() && !g_ignoring_ctrl_c.load();
}

}  // namespace win32
