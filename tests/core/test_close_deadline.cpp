// The close's one deadline: taken when the close starts, kept by later starts, shared
// by every wait (on any thread) as what is left of it, and 0 once it passed; outside a
// close each wait keeps its own limit.
#include "core/close_deadline.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t ms_since(Clock::time_point from) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - from).count();
}

class CloseDeadline : public testing::Test {
 protected:
  void TearDown() override { end_close_deadline(); }
};

TEST_F(CloseDeadline, OutsideACloseEveryWaitKeepsItsOwnLimit) {
  for (unsigned own : {0u, 1u, 1300u, 60000u, UINT_MAX}) EXPECT_EQ(close_wait_ms(own), own) << own;
  // A close that ended leaves no trace.
  begin_close_deadline(0);
  end_close_deadline();
  for (unsigned own : {0u, 250u, UINT_MAX}) EXPECT_EQ(close_wait_ms(own), own) << own;
}

// What is left is counted from the moment the close started, however long the
// thread took to ask; a wait shorter than that keeps its own limit.
TEST_F(CloseDeadline, AWaitGetsWhatIsLeftOfTheDeadlineFromTheClosesStart) {
  constexpr unsigned kClose = 60000;
  const Clock::time_point before = Clock::now();
  begin_close_deadline(kClose);
  std::this_thread::sleep_for(milliseconds(30));  // the close goes on meanwhile
  const unsigned left = close_wait_ms(UINT_MAX);
  const int64_t taken = ms_since(before);
  EXPECT_LE(left, kClose - 30);
  EXPECT_GE(int64_t(left), int64_t(kClose) - taken - 2);
  EXPECT_EQ(close_wait_ms(500), 500u);
  EXPECT_EQ(close_wait_ms(0), 0u);
  // Another thread (a worker's wait) sees the same deadline.
  unsigned seen = 0;
  std::thread([&] { seen = close_wait_ms(UINT_MAX); }).join();
  EXPECT_LE(seen, left);
  EXPECT_GE(int64_t(seen), int64_t(kClose) - ms_since(before) - 2);
}

// A second start during the close, shorter or longer, keeps the first deadline.
TEST_F(CloseDeadline, ALaterStartKeepsTheFirstDeadline) {
  for (unsigned later : {10u, 600000u}) {
    SCOPED_TRACE(later);
    constexpr unsigned kClose = 60000;
    const Clock::time_point before = Clock::now();
    begin_close_deadline(kClose);
    std::this_thread::sleep_for(milliseconds(20));
    begin_close_deadline(later);
    const unsigned left = close_wait_ms(UINT_MAX);
    EXPECT_LE(left, kClose - 20);
    EXPECT_GE(int64_t(left), int64_t(kClose) - ms_since(before) - 2);
    end_close_deadline();
  }
}

// Once the deadline passed every wait gets 0, and a start then does not give it new
// time; the close's end lifts it, and the next close counts from its own start.
TEST_F(CloseDeadline, OnceItPassedEveryWaitGetsNothingUntilTheCloseEnds) {
  begin_close_deadline(50);
  ASSERT_TRUE(test_support::wait_until([] { return close_wait_ms(UINT_MAX) == 0; }, std::chrono::seconds(10)));
  for (unsigned own : {0u, 1u, 1300u, UINT_MAX}) EXPECT_EQ(close_wait_ms(own), 0u) << own;
  begin_close_deadline(60000);
  EXPECT_EQ(close_wait_ms(1300), 0u);
  // No time at all: the close's waits end at once.
  end_close_deadline();
  begin_close_deadline(0);
  EXPECT_EQ(close_wait_ms(1300), 0u);
  end_close_deadline();
  EXPECT_EQ(close_wait_ms(1300), 1300u);
  const Clock::time_point before = Clock::now();
  begin_close_deadline(60000);
  EXPECT_GE(int64_t(close_wait_ms(UINT_MAX)), 60000 - ms_since(before) - 2);
}

}  // namespace
