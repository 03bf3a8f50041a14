// Threads, events, waits, critical sections and interlocked operations.
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

namespace {

struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> thread_id{0};
  std::atomic<bool> done{false};
  ~Gate() { CloseHandle(go); }
};

DWORD WINAPI wait_for_gate(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->thread_id = GetCurrentThreadId();
  WaitForSingleObject(gate->go, INFINITE);
  gate->done = true;
  return 7;
}

bool eventually(const std::atomic<bool>& flag) {
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (!flag && GetTickCount64() < deadline) Sleep(5);
  return flag;
}

TEST(SystemThreads, WaitTimesOutUntilTheThreadEndsThenGivesItsExitCode) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, wait_for_gate, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(thread, 80), DWORD(WAIT_TIMEOUT));
  EXPECT_GE(GetTickCount64() - before, 79u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(gate.thread_id.load(), id);
  EXPECT_EQ(GetThreadId(thread), id);

  ASSERT_TRUE(SetEvent(gate.go));
  EXPECT_EQ(WaitForSingleObject(thread, 5000), DWORD(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_OBJECT_0));  // stays signalled

  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_FAILED));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(SystemThreads, ClosingTheHandleLeavesTheThreadRunning) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, wait_for_gate, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(CloseHandle(thread));
  Sleep(20);
  EXPECT_FALSE(gate.done);
  SetEvent(gate.go);
  EXPECT_TRUE(eventually(gate.done));
}

TEST(SystemThreads, SuspendedThreadStartsOnResume) {
  Gate gate;
  SetEvent(gate.go);
  HANDLE thread = CreateThread(nullptr, 0, wait_for_gate, &gate, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 50), DWORD(WAIT_TIMEOUT));
  EXPECT_FALSE(gate.done);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(gate.done);
  CloseHandle(thread);
}

// A lowered thread is niced on its own: the threads beside it keep their priority.
DWORD WINAPI lower_and_tell(LPVOID parameter) {
  auto* nice = static_cast<std::atomic<int>*>(parameter);
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST)) return 1;
  *nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return 0;
}

TEST(SystemThreads, LowestPriorityNicesThatThreadAlone) {
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  std::atomic<int> lowered{-100};
  HANDLE thread = CreateThread(nullptr, 0, lower_and_tell, &lowered, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 9;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(thread);
  EXPECT_EQ(lowered, std::min(19, own + 10));
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own);
  // Only the calling thread's own handle is taken.
  EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(static_cast<intptr_t>(1)), THREAD_PRIORITY_LOWEST));
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
}

TEST(SystemEvents, ManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 30), DWORD(WAIT_TIMEOUT));
  CloseHandle(manual);

  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_TIMEOUT));  // the wait reset it
  SetEvent(automatic);
  SetEvent(automatic);  // no count: still one release
  EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_TIMEOUT));
  CloseHandle(automatic);
}

struct AutoWaiter {
  HANDLE event;
  DWORD result = 0xDEAD;
};

DWORD WINAPI wait_on_event(LPVOID parameter) {
  auto* waiter = static_cast<AutoWaiter*>(parameter);
  waiter->result = WaitForSingleObject(waiter->event, 400);
  return 0;
}

TEST(SystemEvents, AutoResetReleasesOneWaiterManualReleasesAll) {
  for (BOOL manual : {FALSE, TRUE}) {
    HANDLE event = CreateEventW(nullptr, manual, FALSE, nullptr);
    AutoWaiter a{event}, b{event};
    HANDLE ta = CreateThread(nullptr, 0, wait_on_event, &a, 0, nullptr);
    HANDLE tb = CreateThread(nullptr, 0, wait_on_event, &b, 0, nullptr);
    Sleep(50);  // both are waiting
    SetEvent(event);
    ASSERT_EQ(WaitForSingleObject(ta, 5000), DWORD(WAIT_OBJECT_0));
    ASSERT_EQ(WaitForSingleObject(tb, 5000), DWORD(WAIT_OBJECT_0));
    const bool a_woke = a.result == WAIT_OBJECT_0, b_woke = b.result == WAIT_OBJECT_0;
    if (manual) {
      EXPECT_TRUE(a_woke && b_woke);
    } else {
      EXPECT_NE(a_woke, b_woke) << "exactly one waiter is released";
      EXPECT_EQ(a_woke ? b.result : a.result, DWORD(WAIT_TIMEOUT));
    }
    CloseHandle(ta);
    CloseHandle(tb);
    CloseHandle(event);
  }
}

struct SectionProbe {
  CRITICAL_SECTION* section;
  BOOL entered = FALSE;
};

DWORD WINAPI try_enter(LPVOID parameter) {
  auto* probe = static_cast<SectionProbe*>(parameter);
  probe->entered = TryEnterCriticalSection(probe->section);
  if (probe->entered) LeaveCriticalSection(probe->section);
  return 0;
}

BOOL other_thread_can_enter(CRITICAL_SECTION* section) {
  SectionProbe probe{section};
  HANDLE thread = CreateThread(nullptr, 0, try_enter, &probe, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return probe.entered;
}

TEST(SystemCriticalSection, RecursiveForTheOwnerClosedToOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EXPECT_TRUE(other_thread_can_enter(&section));
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner may enter again
  EnterCriticalSection(&section);
  EXPECT_EQ(section.OwningThread, GetCurrentThreadId());
  EXPECT_FALSE(other_thread_can_enter(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  EXPECT_FALSE(other_thread_can_enter(&section));  // still held once
  LeaveCriticalSection(&section);
  EXPECT_TRUE(other_thread_can_enter(&section));
  DeleteCriticalSection(&section);
}

struct Counter {
  CRITICAL_SECTION section;
  long plain = 0;          // guarded by the section
  LONG volatile atomic = 0;
};

DWORD WINAPI count_up(LPVOID parameter) {
  auto* counter = static_cast<Counter*>(parameter);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&counter->section);
    counter->plain = counter->plain + 1;
    LeaveCriticalSection(&counter->section);
    InterlockedIncrement(&counter->atomic);
  }
  return 0;
}

TEST(SystemCriticalSection, NoIncrementIsLostUnderContention) {
  Counter counter;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&counter.section, 4000));
  HANDLE threads[4];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, count_up, &counter, 0, nullptr);
  for (HANDLE t : threads) {
    EXPECT_EQ(WaitForSingleObject(t, 30000), DWORD(WAIT_OBJECT_0));
    CloseHandle(t);
  }
  EXPECT_EQ(counter.plain, 80000);
  EXPECT_EQ(counter.atomic, 80000);
  DeleteCriticalSection(&counter.section);
}

TEST(SystemInterlocked, ReturnValues) {
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 99), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
}

}  // namespace
