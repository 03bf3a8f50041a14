// The one message queue of the UI thread, timers, and work handed over by other
// threads. Qt's own events are processed while the queue waits, so input turns into
// queued messages (see win32_input.cpp) and the program's loop sees them first.
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_owner_checks.h"
#include "platform/win32/win32_system.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// One SetTimer registration. A null hwnd makes it a thread timer, whose id SetTimer assigns. `due`
// is the earliest moment take_timer may hand it out. When `proc` is set, it travels in the
// WM_TIMER lParam, and DispatchMessageW calls it instead of the window procedure.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period_ms;
  TIMERPROC proc;
  Clock::time_point due;
};

// Other threads post at any time, while the process exits too: never destroyed.
struct Queue {
  // Guards `posted`, `tasks`, g_quit_posted and g_quit_code. Every other thread reaches the queue
  // only through these, so each access to them locks it.
  std::mutex mutex;
  // Posted messages and queued input, in arrival order; push_front_message puts one ahead of the
  // rest.
  std::deque<MSG> posted;
  // Closures from other threads; next_message runs them all at the top of each step.
  std::deque<std::function<void()>> tasks;
};
// Allocated once and never freed, so a post from another thread during exit still finds a live
// queue.
Queue& queue() {
  static auto* q = new Queue;
  return *q;
}
// Quit is a flag, not a queued message: at most one is pending, and a second PostQuitMessage only
// replaces the exit code.
bool g_quit_posted = false;
int g_quit_code = 0;
// The UI thread is whichever thread first calls ensure_ui_thread (next_message, SetTimer or
// mark_ui_thread); until then on_ui_thread is false.
std::thread::id g_ui_thread_id;
bool g_ui_thread_known = false;

// UI thread only.
std::vector<Timer> g_timers;
// Starts at 1, so an assigned thread-timer id is never 0.
UINT_PTR g_next_thread_timer_id = 1;
// Time stamp of the last message removed from `posted`; timer messages and peeks leave it
// unchanged.
DWORD g_message_time = 0;
// Created on first wait. It is single-shot and connected to nothing: it only makes the
// dispatcher's wait return when our next timer falls due.
QTimer* g_wake_timer = nullptr;

void ensure_ui_thread() {
  if (!g_ui_thread_known) {
    g_ui_thread_id = std::this_thread::get_id();
    g_ui_thread_known = true;
  }
}

// A window filter also takes messages for its descendants (IsChild); a null hwnd takes everything,
// thread messages included. A range of 0,0 means every message.
bool matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// The filter's range must include WM_TIMER. A null hwnd filter takes thread and window timers
// alike, while a window filter takes only that window's timers, not its children's.
bool timer_matches(const Timer& t, HWND hwnd, UINT first, UINT last) {
  if (!(first == 0 && last == 0) && !(WM_TIMER >= first && WM_TIMER <= last)) return false;
  return !hwnd || t.hwnd == hwnd;
}

// The lock is released before each task runs, so a task may post more tasks; those run in this
// same call, which returns only once the list is empty.
void run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(queue().mutex);
      if (queue().tasks.empty()) return;
      task = std::move(queue().tasks.front());
      queue().tasks.pop_front();
    }
    task();
  }
}

// Returns the first matching message in FIFO order and leaves the non-matching ones in place.
// Without `remove` it only copies, as PM_NOREMOVE does.
bool take_posted(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  for (auto it = queue().posted.begin(); it != queue().posted.end(); ++it) {
    if (!matches(*it, hwnd, first, last)) continue;
    *out = *it;
    if (remove) queue().posted.erase(it);
    return true;
  }
  return false;
}

// The quit flag ignores the hwnd and range filters; without `remove` it stays set, so a peek keeps
// seeing it.
bool take_quit(MSG* out, bool remove) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  if (!g_quit_posted) return false;
  *out = MSG{};
  out->message = WM_QUIT;
  out->wParam = static_cast<WPARAM>(g_quit_code);
  if (remove) g_quit_posted = false;
  return true;
}

// Takes the first due timer in registration order, not the one due earliest. On removal it is
// re-armed from now rather than from its old due time: a period-100 timer taken 30 ms late is next
// due 100 ms after the take, so a late timer does not fire repeatedly to catch up.
bool take_timer(MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  if (!(first == 0 && last == 0) && !(WM_TIMER >= first && WM_TIMER <= last)) return false;
  const auto now = Clock::now();
  for (Timer& t : g_timers) {
    if (t.due > now) continue;
    if (!timer_matches(t, hwnd, first, last)) continue;
    *out = MSG{};
    out->hwnd = t.hwnd;
    out->message = WM_TIMER;
    out->wParam = t.id;
    out->lParam = reinterpret_cast<LPARAM>(t.proc);
    out->time = GetTickCount();
    if (remove) t.due = now + std::chrono::milliseconds(t.period_ms);
    return true;
  }
  return false;
}

// Milliseconds until the next timer a call with this filter could take, -1 for none.
int next_timer_wait_ms(HWND hwnd, UINT first, UINT last) {
  bool any = false;
  Clock::time_point next{};
  for (const Timer& t : g_timers) {
    if (!timer_matches(t, hwnd, first, last)) continue;
    next = any ? std::min(next, t.due) : t.due;
    any = true;
  }
  if (!any) return -1;
  // A timer due this very moment is due: rounding it up would keep the input behind it.
  const auto left = next - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up so the wait never ends before the timer is due, e.g. 0.3 ms left waits 1 ms.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A posted message the filter takes; what it leaves waits for another call.
bool posted_matching(HWND hwnd, UINT first, UINT last) {
  // Reads `posted` without locking; the caller must hold queue().mutex, as next_message does.
  for (const MSG& m : queue().posted)
    if (matches(m, hwnd, first, last)) return true;
  return false;
}

int g_loop_depth = 0;  // how many GetMessageW-style waits are nested in window procedures

}  // namespace

bool on_ui_thread() {
  return g_ui_thread_known && std::this_thread::get_id() == g_ui_thread_id;
}

// True before any thread has been marked, so ownership checks pass during start-up.
bool ui_thread_or_none() { return !g_ui_thread_known || on_ui_thread(); }

void mark_ui_thread() { ensure_ui_thread(); }

// Ends a WaitForMoreEvents wait in next_message by waking the dispatcher of the application's
// thread; without an application it does nothing.
void wake_ui_thread() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
  }
}

// The lock is dropped before the wake, so the woken UI thread need not wait on this thread.
void post_ui_task(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().tasks.push_back(std::move(task));
  }
  wake_ui_thread();
}

// Runs inline on the UI thread, or while no UI thread is known yet. Otherwise it blocks the caller
// until the UI thread has run the copied task from the top of a next_message step.
void run_on_ui_thread(const std::function<void()>& task) {
  if (on_ui_thread() || !g_ui_thread_known) {
    task();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post_ui_task([task, done] {
    task();
    done->set_value();
  });
  finished.wait();
}

// Unlike PostMessageW, this neither stamps a time nor wakes the UI thread; the message goes in
// exactly as given.
void push_input_message(const MSG& msg) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  queue().posted.push_back(msg);
}

// The message is taken before anything already queued that also matches.
void push_front_message(const MSG& msg) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  queue().posted.push_front(msg);
}

// Touches g_timers without a lock, so it is for the UI thread only; the window's queued messages
// need drop_messages_of.
void remove_timers_of(HWND hwnd) {
  std::erase_if(g_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

void drop_messages_of(HWND hwnd) {
  std::lock_guard<std::mutex> lock(queue().mutex);
  std::erase_if(queue().posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

int loop_depth() { return g_loop_depth; }

// 0 both for an unknown timer and for one with a period of 0.
UINT timer_period(HWND hwnd, UINT_PTR id) {
  for (const Timer& t : g_timers)
    if (t.hwnd == hwnd && t.id == id) return t.period_ms;
  return 0;
}

// Only the due time moves, and the period stays; the next take re-arms from its own moment.
bool make_timer_due(HWND hwnd, UINT_PTR id) {
  for (Timer& t : g_timers) {
    if (t.hwnd != hwnd || t.id != id) continue;
    t.due = Clock::now();
    wake_ui_thread();
    return true;
  }
  return false;
}

bool timer_due(HWND hwnd, UINT_PTR id) {
  const auto now = Clock::now();
  for (const Timer& t : g_timers)
    if (t.hwnd == hwnd && t.id == id) return t.due <= now;
  return false;
}

// One step of the queue. Returns 1 with a message, 0 for WM_QUIT, -1 when `wait` is
// false and nothing is there, or when `abort` became true.
int next_message(MSG* msg, HWND hwnd, UINT first, UINT last, bool wait, bool remove,
                 const std::function<bool()>* abort) {
  // The loop repeats until something is returned; each pass first runs the tasks handed over by
  // other threads.
  ensure_ui_thread();
  bool input_let_in = false;
  for (;;) {
    run_tasks();
    // Matching posted messages come before the quit flag, so WM_QUIT is seen only after them. Only
    // a removal updates GetMessageTime and reports the input as retrieved.
    if (take_posted(msg, hwnd, first, last, remove)) {
      if (remove) {
        g_message_time = msg->time;
        input_message_retrieved(*msg);
      }
      // A WM_QUIT sent through PostMessageW also ends GetMessageW.
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (take_quit(msg, remove)) return 0;
    // As on Windows, input comes before a timer: what Qt holds (keys among it) is let in
    // first, so that work done a timer tick at a time never keeps the keys waiting.
    if (!input_let_in && next_timer_wait_ms(hwnd, first, last) == 0) {
      input_let_in = true;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      continue;
    }
    if (take_timer(msg, hwnd, first, last, remove)) return 1;
    if (abort && (*abort)()) return -1;

    // Nothing of ours: let Qt deliver what it has, which may queue input for us.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    input_let_in = true;
    // Deferred deletes run only outside nested loops, so an object a window procedure further up
    // the stack still uses is not deleted under it.
    if (g_loop_depth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    collect_dead_windows();
    {
      std::lock_guard<std::mutex> lock(queue().mutex);
      // Qt's events may have queued input, tasks or a quit; this is checked under the lock, and
      // the step starts again.
      if (posted_matching(hwnd, first, last) || !queue().tasks.empty() || g_quit_posted) continue;
    }
    const int timer_wait = next_timer_wait_ms(hwnd, first, last);
    // A timer fell due while Qt was working.
    if (timer_wait == 0) continue;
    if (abort && (*abort)()) return -1;
    if (!wait) return -1;
    if (!g_wake_timer) {
      g_wake_timer = new QTimer();
      g_wake_timer->setSingleShot(true);
      g_wake_timer->setTimerType(Qt::PreciseTimer);
    }
    // With no timer ahead (-1), nothing is armed; the wait then ends only on a Qt event or
    // wake_ui_thread.
    if (timer_wait > 0) g_wake_timer->start(timer_wait);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher) dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    g_wake_timer->stop();
  }
}

// `done` is checked before each message and also passed as the abort test, so a wait returns as
// soon as it becomes true. The raised depth holds back deferred deletes while the loop runs.
void run_modal_loop(HWND dialog, const std::function<bool()>& done) {
  ++g_loop_depth;
  MSG msg;
  for (;;) {
    if (done()) break;
    const int got = next_message(&msg, nullptr, 0, 0, true, true, &done);
    if (got < 0) break;
    if (got == 0) {
      // The quit is posted again so that the loop outside this modal one also sees it and ends.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The dialog may have been destroyed by the message before.
    if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  --g_loop_depth;
}

// Raises the loop depth for a scope and lowers it on any exit from that scope.
struct LoopDepthGuard {
  LoopDepthGuard() { ++g_loop_depth; }
  ~LoopDepthGuard() { --g_loop_depth; }
};

}  // namespace win32

using namespace win32;

// -1 only for a null `msg`; FALSE for WM_QUIT. Without an abort test, the wait cannot give -1.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  return next_message(msg, hwnd, first, last, true, true, nullptr) > 0 ? TRUE : FALSE;
}

// Any result of 0 or 1 (a message or the quit) is TRUE; -1 means nothing matched.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  return next_message(msg, hwnd, first, last, false, (remove & PM_REMOVE) != 0, nullptr) >= 0 ? TRUE
                                                                                           : FALSE;
}

// Nothing is removed: it returns once something is waiting, at once if something already is, and
// leaves it for the next call.
BOOL WaitMessage() {
  MSG msg;
  next_message(&msg, nullptr, 0, 0, true, false, nullptr);
  return TRUE;
}

DWORD GetMessageTime() { return g_message_time; }

// A null hwnd posts a thread message. The mutex lets any thread post; an hwnd that is not a window
// fails before anything is queued.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = GetTickCount();
  {
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().posted.push_back(m);
  }
  wake_ui_thread();
  return TRUE;
}

// Callable from any thread; wake_ui_thread makes a waiting UI thread see the quit.
void PostQuitMessage(int exit_code) {
  {
    std::lock_guard<std::mutex> lock(queue().mutex);
    g_quit_posted = true;
    g_quit_code = exit_code;
  }
  wake_ui_thread();
}

// From another thread, the call is carried over to the UI thread and waited for, and there it runs
// this function again. An unknown window or one without a procedure gives 0.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (ipc_is_remote(hwnd)) return ipc_send_message(hwnd, message, wparam, lparam);
  if (!on_ui_thread() && g_ui_thread_known) {
    LRESULT result = 0;
    run_on_ui_thread([&] { result = SendMessageW(hwnd, message, wparam, lparam); });
    return result;
  }
  Window* w = window_from_handle(hwnd);
  if (!w || !w->proc) return 0;
  InputScope scope(0);
  return w->proc(hwnd, message, wparam, lparam);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a callback goes to the callback, with the tick count as its fourth argument, and
  // never to the window procedure.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  Window* w = window_from_handle(msg->hwnd);
  if (!w || !w->proc) return 0;
  InputScope scope(msg->lPrivate);
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Returns 0 when hwnd is not a window. A window timer keeps the caller's id and returns it, or 1
// when it is 0 or when the timer was re-armed. A thread timer returns its id: SetTimer(nullptr, 0,
// ...) gets a new id, say 1, and a later SetTimer(nullptr, 1, ...) re-arms it. An elapse of 0
// makes the timer due at once, and due again after each take.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  ensure_ui_thread();
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (!hwnd) {
    // A thread timer gets an id of its own unless it re-arms one it was given.
    bool known = false;
    for (const Timer& t : g_timers)
      if (!t.hwnd && t.id == id) known = true;
    if (!known) id = g_next_thread_timer_id++;
  }
  const auto due = Clock::now() + std::chrono::milliseconds(elapse_ms);
  for (Timer& t : g_timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period_ms = elapse_ms;
      t.proc = proc;
      t.due = due;
      wake_ui_thread();
      return hwnd ? 1 : id;
    }
  }
  g_timers.push_back(Timer{hwnd, id, elapse_ms, proc, due});
  wake_ui_thread();
  return hwnd ? (id ? id : 1) : id;
}

// TRUE only when a registration was removed; a message alone does not count.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  const size_t before = g_timers.size();
  std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already retrieved but not yet dispatched is gone too, as on Windows.
  {
    std::lock_guard<std::mutex> lock(queue().mutex);
    std::erase_if(queue().posted, [&](const MSG& m) {
      return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id;
    });
  }
  return g_timers.size() != before ? TRUE : FALSE;
}
