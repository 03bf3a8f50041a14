// The message queue, posting from threads, timers and window creation.
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// One record per handled message, with its arrival tick so the timer tests can measure delays.
struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD tick;
};
// These are shared by the window procedure and the tests. SetUp resets them, because the class and
// procedure outlive each test.
std::vector<Seen> g_seen;
bool g_refuse_create = false;
bool g_destroy_seen = false;

// Records only WM_TIMER and the three application messages. A WM_CREATE answer of -1 makes
// creation fail, which the refused-create test relies on.
LRESULT CALLBACK queue_recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      return g_refuse_create ? -1 : 0;
    case WM_DESTROY:
      g_destroy_seen = true;
      return 0;
    case WM_TIMER:
    case WM_APP:
    case WM_APP + 1:
    case WM_USER + 7:
      g_seen.push_back({msg, wp, lp, GetTickCount()});
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// The class is registered once per process. If registration fails the flag stays false, so the
// next call tries again. Each window is a hidden 200x100 top-level window titled queue.
HWND make_window() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = queue_recording_proc;
    wc.lpszClassName = L"QueueTestWindow";
    registered = RegisterClassExW(&wc) != 0;
  }
  return CreateWindowExW(0, L"QueueTestWindow", L"queue", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                         nullptr, nullptr);
}

class QueueTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_refuse_create = false;
    g_destroy_seen = false;
    hwnd = make_window();
    ASSERT_NE(hwnd, nullptr);
  }
  // Destroys the window only if the test has not already done so, then pumps so that leftover
  // messages are drained before the next SetUp clears g_seen.
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    win32_test::pump();
  }
  HWND hwnd = nullptr;
};

TEST_F(QueueTest, PostedMessagesArriveInOrderAndSendIsDirect) {
  // Posts are only queued, so nothing is recorded before the pump.
  for (int i = 0; i < 5; ++i) PostMessageW(hwnd, WM_APP, static_cast<WPARAM>(i), 0);
  EXPECT_TRUE(g_seen.empty());
  // A send to a window on the same thread calls the procedure directly, so 99 is recorded ahead of
  // the five queued posts, giving the order 99, 0, 1, 2, 3, 4.
  SendMessageW(hwnd, WM_APP + 1, 99, 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].wparam, 99u);
  win32_test::pump();
  ASSERT_EQ(g_seen.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_seen[static_cast<size_t>(i) + 1].wparam, static_cast<WPARAM>(i));
}

TEST_F(QueueTest, PostsFromManyThreadsAllArriveInEachThreadsOrder) {
  // 1200 posts in all. Each one carries its thread in wparam and its sequence number in lparam.
  constexpr int kThreads = 6, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) PostMessageW(hwnd, WM_APP, static_cast<WPARAM>(t), i);
    });
  for (auto& th : threads) th.join();
  ASSERT_TRUE(win32_test::pump_until([] { return g_seen.size() == kThreads * kEach; }));
  // Holds the last sequence seen per thread, starting at -1 so each thread must begin at 0.
  // Threads may interleave, but each thread's own run must be 0, 1, 2 and so on.
  std::vector<LPARAM> last(kThreads, -1);
  for (const Seen& s : g_seen) {
    EXPECT_EQ(s.lparam, last[s.wparam] + 1) << "thread " << s.wparam;
    last[s.wparam] = s.lparam;
  }
}

TEST_F(QueueTest, GetMessageWakesForAPostFromAnotherThread) {
  std::thread poster([this] {
    // The delay lets GetMessageW block first, so the test covers waking from a wait rather than
    // finding a message already queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageW(hwnd, WM_USER + 7, 1, 2);
  });
  MSG msg;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
  // The two-second bound tells a wake on the post apart from waiting until some unrelated timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A filter leaves what it does not take for a later call, and never waits on it: a
// posted message or a due timer outside the filter, then one inside it.
TEST_F(QueueTest, AFilteredCallPassesOverWhatItDoesNotTake) {
  struct Case {
    const char* what;
    bool timer;  // a due timer, else a posted message, outside the filter
  };
  for (const Case& c : {Case{"posted message", false}, Case{"due timer", true}}) {
    SCOPED_TRACE(c.what);
    g_seen.clear();
    // A zero-millisecond timer is due at once, so WM_TIMER is pending but lies outside the
    // WM_APP..WM_APP+1 filter.
    if (c.timer)
      SetTimer(hwnd, 5, 0, nullptr);
    else
      PostMessageW(hwnd, WM_USER + 7, 1, 0);
    // Should the call wait after all, a matching post ends it, late.
    std::thread late([this] {
      // 700 ms is well above the 300 ms limit below, so a PeekMessageW that waited would fail the
      // duration check.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      PostMessageW(hwnd, WM_APP + 1, 2, 0);
    });
    MSG msg{};
    const auto start = std::chrono::steady_clock::now();
    const BOOL got = PeekMessageW(&msg, hwnd, WM_APP, WM_APP + 1, PM_REMOVE);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(got);
    EXPECT_LT(took, std::chrono::milliseconds(300));
    // This call blocks until the late thread's WM_APP+1 arrives, the only message in the filter's
    // range.
    ASSERT_TRUE(GetMessageW(&msg, hwnd, WM_APP, WM_APP + 1));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    late.join();
    // What the filter passed over is still there for an unfiltered call.
    KillTimer(hwnd, 5);
    if (!c.timer) {
      ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
    }
    // Clears anything left over before the next case.
    win32_test::pump();
  }
}

TEST_F(QueueTest, MessagesToADestroyedWindowAreDropped) {
  PostMessageW(hwnd, WM_APP, 1, 0);
  DestroyWindow(hwnd);
  // After destruction, a post fails and a send returns 0. The WM_APP posted before destruction is
  // never delivered either.
  EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 2, 0));
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 3, 0), 0);
  win32_test::pump();
  EXPECT_TRUE(g_seen.empty());
  // A new window never inherits the old handle.
  HWND other = make_window();
  EXPECT_NE(other, hwnd);
  DestroyWindow(other);
}

TEST_F(QueueTest, QuitEndsGetMessageAfterPostedMessages) {
  PostMessageW(hwnd, WM_APP, 1, 0);
  // WM_QUIT comes only after the earlier post. The first GetMessageW returns WM_APP, and the
  // second returns FALSE with 7 in wParam.
  PostQuitMessage(7);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  DispatchMessageW(&msg);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(QueueTest, ZeroMillisecondTimerFiresWhenIdleAndOnlyAfterQueuedMessages) {
  // The timer is set before the post, yet the post is expected first, because WM_TIMER is produced
  // only when no posted message is waiting.
  SetTimer(hwnd, 401, 0, nullptr);
  PostMessageW(hwnd, WM_APP, 1, 0);
  // Not asserted here. The size check after KillTimer reports a failure.
  win32_test::pump_until([] { return g_seen.size() >= 2; }, 1000);
  KillTimer(hwnd, 401);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(g_seen[1].wparam, 401u);
}

TEST_F(QueueTest, RearmingATimerRestartsItAndKillStopsIt) {
  const DWORD start = GetTickCount();
  // Example: armed at 0 for 150 ms and re-armed at about 100 ms, the first WM_TIMER comes near 250
  // ms, not 150 ms. The 230 ms check leaves 20 ms of slack.
  SetTimer(hwnd, 1, 150, nullptr);
  win32_test::pump(100);
  SetTimer(hwnd, 1, 150, nullptr);  // re-armed at ~100 ms: next expiry ~250 ms
  ASSERT_TRUE(win32_test::pump_until([] { return !g_seen.empty(); }, 2000));
  EXPECT_GE(g_seen[0].tick - start, 230u);
  KillTimer(hwnd, 1);
  // 250 ms of pumping after KillTimer is longer than one 150 ms period, so any further firing
  // would show.
  const size_t fired = g_seen.size();
  win32_test::pump(250);
  EXPECT_EQ(g_seen.size(), fired);
}

TEST_F(QueueTest, RepeatingTimerKeepsFiring) {
  // A 20 ms repeating timer should fire at least three times within two seconds, each time with id
  // 400.
  SetTimer(hwnd, 400, 20, nullptr);
  ASSERT_TRUE(win32_test::pump_until([] { return g_seen.size() >= 3; }, 2000));
  KillTimer(hwnd, 400);
  for (const Seen& s : g_seen) EXPECT_EQ(s.wparam, 400u);
}

TEST_F(QueueTest, CreateRefusedByWmCreateFailsAfterDestroy) {
  // When WM_CREATE refuses, creation returns null and WM_DESTROY is still delivered. The fixture's
  // window stays the only match for the class and title.
  g_refuse_create = true;
  HWND refused = make_window();
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(g_destroy_seen);
  EXPECT_EQ(FindWindowW(L"QueueTestWindow", L"queue"), hwnd);
}

TEST_F(QueueTest, WindowDataAndTextRoundTrip) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), queue_recording_proc);
  // The title has 15 characters. A 9-character buffer gets the first 8 and a NUL.
  SetWindowTextW(hwnd, L"Sorvelin – test");
  wchar_t buffer[9];  // room for 8 characters and the NUL
  EXPECT_EQ(GetWindowTextW(hwnd, buffer, 9), 8);
  EXPECT_STREQ(buffer, L"Sorvelin");
  // window_title returns the whole title, including the non-ASCII dash.
  EXPECT_EQ(win32_test::window_title(hwnd), L"Sorvelin – test");
  // Class lookup ignores case.
  EXPECT_EQ(FindWindowW(L"queuetestwindow", nullptr), hwnd);
  EXPECT_EQ(FindWindowW(L"NoSuchClass", nullptr), nullptr);
}

TEST_F(QueueTest, ShowMinimiseRestore) {
  // Created without WS_VISIBLE, the window starts hidden.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

}  // namespace
