// Threads over pthreads, events over condition variables, and the waits on them.
#include "platform/win32/win32_threads.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_kernel_object.h"
#include "platform/win32/win32_owner_checks.h"
#include "platform/win32/win32_system.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace {

// Waits for `ready` under `lock`; INFINITE waits for ever.
template <typename Predicate>
bool wait_until_ready(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD ms,
                      Predicate ready) {
  // With INFINITE the predicate form of wait returns only once ready() holds, so the result is
  // always true and no deadline is computed.
  if (ms == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  // The deadline is on the steady clock, so changes to the wall clock do not stretch or cut the
  // wait; wait_until with a predicate returns the predicate's final value, so ms = 0 simply tests
  // ready() once and a signal that lands at the deadline still counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return cv.wait_until(lock, deadline, ready);
}

// Shared by the handle's ThreadObject and the running thread through ThreadStart; the shared_ptr
// keeps it alive whichever side lets go first, since the thread is detached and the handle may be
// closed early.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;  // the thread id is known
  bool suspended = false;
  bool finished = false;
  DWORD id = 0;
  // Stays STILL_ACTIVE (259) until the start routine returns, which is what GetExitCodeThread
  // reports for a running thread.
  DWORD exit_code = STILL_ACTIVE;
};

struct ThreadObject : win32::KernelObject {
  std::shared_ptr<ThreadState> state;
  // Waits on finished, which is never cleared, so once the thread has ended every later wait
  // returns WAIT_OBJECT_0 at once.
  DWORD wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(state->mutex);
    return wait_until_ready(lock, state->changed, ms, [&] { return state->finished; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
  }
};

struct EventObject : win32::KernelObject {
  std::mutex mutex;
  std::condition_variable changed;
  bool manual_reset = false;
  bool signalled = false;
  DWORD wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (!wait_until_ready(lock, changed, ms, [&] { return signalled; })) return WAIT_TIMEOUT;
    if (!manual_reset) signalled = false;  // an auto-reset event releases one waiter
    return WAIT_OBJECT_0;
  }
};

// Allocated by CreateThread and handed to the new thread, which takes ownership in thread_main; if
// pthread_create fails CreateThread deletes it itself.
struct ThreadStart {
  std::shared_ptr<ThreadState> state;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  ThreadState& state = *start->state;
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    // The id must be read on the new thread, because GetCurrentThreadId caches the caller's own
    // gettid; CreateThread blocks until started is set so that it can report this id.
    state.id = GetCurrentThreadId();
    state.started = true;
    state.changed.notify_all();
    // With CREATE_SUSPENDED the thread parks here, before running any user code, until
    // ResumeThread clears suspended and notifies.
    state.changed.wait(lock, [&] { return !state.suspended; });
  }
  // Runs without the lock, so ResumeThread, GetExitCodeThread and waits are not held up by the
  // start routine.
  const DWORD code = start->start(start->parameter);
  std::lock_guard<std::mutex> lock(state.mutex);
  state.exit_code = code;
  state.finished = true;
  // notify_all wakes every waiter in ThreadObject::wait, not just one.
  state.changed.notify_all();
  return nullptr;
}

template <typename T>
std::shared_ptr<T> retain_as(HANDLE handle) {
  // dynamic_pointer_cast gives null when the handle names another kind of object, e.g. an event
  // passed to ResumeThread, which callers report as ERROR_INVALID_HANDLE.
  return std::dynamic_pointer_cast<T>(win32::retain_object(handle));
}

pthread_mutex_t* native_lock(LPCRITICAL_SECTION section) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Lock));
  static_assert(alignof(pthread_mutex_t) <= 16);
  // The pthread mutex is built in place inside the section's 64-byte, 16-aligned Lock buffer; the
  // static_asserts stop the build if it would not fit.
  return reinterpret_cast<pthread_mutex_t*>(section->Lock);
}

}  // namespace

DWORD GetCurrentThreadId() {
  // thread_local caches each thread's own kernel thread id on its first call.
  static thread_local const DWORD id = DWORD(gettid());
  return id;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  // Only the pseudo handle from GetCurrentThread is accepted, and only levels -2 to 2.
  if (thread != GetCurrentThread() || priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Five nice steps a level from the thread's own, taken from its creator: the lowest
  // still gets a share.
  errno = 0;
  // -1 is also a valid nice value, so errno, cleared just above, is what tells a failure apart.
  const int process = getpriority(PRIO_PROCESS, 0);
  if (process == -1 && errno != 0) return FALSE;
  // Each level moves the nice value by five: from nice 0, HIGHEST (2) gives -10 and LOWEST (-2)
  // gives 10; the clamp keeps the result inside Linux's -20 to 19.
  const int nice = std::clamp(process - 5 * priority, -20, 19);
  // On Linux a thread id passed to setpriority changes that one thread; lowering the nice value
  // can be refused without privilege.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->suspended = (flags & CREATE_SUSPENDED) != 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Detached, so the thread is never joined; waits use the finished flag instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size > 0) {
    // A request below PTHREAD_STACK_MIN is raised to it, and 0 keeps the pthread default.
    const size_t minimum = size_t(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stack_size < minimum ? minimum : stack_size);
  }
  auto* info = new ThreadStart{state, start, parameter};
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, thread_main, info);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    delete info;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    // Returns only after thread_main has set started, so *thread_id and GetThreadId are valid once
    // CreateThread returns.
    state->changed.wait(lock, [&] { return state->started; });
    if (thread_id) *thread_id = state->id;
  }
  auto* object = new ThreadObject;
  object->state = state;
  return win32::make_handle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = retain_as<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> lock(object->state->mutex);
  // Returns 1 if the thread was suspended and 0 otherwise; there is no deeper count, so a second
  // resume returns 0.
  const DWORD previous = object->state->suspended ? 1 : 0;
  object->state->suspended = false;
  object->state->changed.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto object = retain_as<ThreadObject>(thread);
  if (!object || !exit_code) {
    // A bad handle is reported ahead of a null exit_code.
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->state->mutex);
  *exit_code = object->state->exit_code;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = retain_as<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(object->state->mutex);
  return object->state->id;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) {
  auto* event = new EventObject;
  event->manual_reset = manual_reset != FALSE;
  // The attributes and name arguments are not used.
  event->signalled = initial_state != FALSE;
  return win32::make_handle(event);
}

BOOL SetEvent(HANDLE handle) {
  auto event = retain_as<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(event->mutex);
  event->signalled = true;
  if (event->manual_reset) {
    event->changed.notify_all();
  } else {
    // notify_one suffices for auto-reset, because the woken waiter clears signalled under the
    // mutex and any others would find it false again.
    event->changed.notify_one();
  }
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = retain_as<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(event->mutex);
  // Waiters are not notified; they keep waiting until the next SetEvent.
  event->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  // The retained reference keeps the object alive for the whole wait, even if the handle is closed
  // meanwhile.
  auto object = win32::retain_object(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->wait(ms);
}

BOOL CloseHandle(HANDLE handle) {
  if (!win32::release_handle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  InitializeCriticalSectionAndSpinCount(section, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count) {
  // SpinCount is only stored; none of the functions here read it.
  section->RecursionCount = 0;
  section->OwningThread = 0;
  section->SpinCount = spin_count;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so the owning thread can enter again; RecursionCount tracks the depth.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(native_lock(section), &attr);
  pthread_mutexattr_destroy(&attr);
  return TRUE;
}

bool win32::section_held(const CRITICAL_SECTION* section) {
  return __atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) == GetCurrentThreadId();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_lock(native_lock(section));
  // Changed only while the mutex is held, so only the owner ever touches the count.
  ++section->RecursionCount;
  __atomic_store_n(&section->OwningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  // Fails when another thread holds the mutex; the owner itself succeeds again, since the mutex is
  // recursive.
  if (pthread_mutex_trylock(native_lock(section)) != 0) return FALSE;
  ++section->RecursionCount;
  __atomic_store_n(&section->OwningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // Leaving a section another thread owns would break it for everyone: ignore that.
  if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != GetCurrentThreadId()) return;
  // The owner is cleared when the last level is left and before unlocking, so the next owner's
  // store cannot be overwritten: enter twice gives count 2, the first leave keeps the owner, the
  // second sets it to 0.
  if (--section->RecursionCount == 0) __atomic_store_n(&section->OwningThread, 0, __ATOMIC_RELAXED);
  pthread_mutex_unlock(native_lock(section));
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_destroy(native_lock(section));
  section->RecursionCount = 0;
  section->OwningThread = 0;
}

LONG InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// Returns the value that was in target: if target 5, comparand 5 and exchange 9, target becomes 9
// and 5 is returned; if target is 7, it is left alone and the failed exchange writes 7 into
// expected.
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return expected;
}
