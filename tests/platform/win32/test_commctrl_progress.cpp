// The progress bar: range, position and steps as Windows keeps them, and the value a
// screen reader reads.
#include "test_commctrl_parent.h"

namespace {

using namespace commctrl_test;

constexpr int kProgress = 400;

class ProgressTest : public CommonControlTest {
 protected:
  LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(bar, msg, wp, lp); }
  double read_out() {
    QAccessibleInterface* iface = accessible_of(bar);
    QAccessibleValueInterface* value = iface ? iface->valueInterface() : nullptr;
    return value ? value->currentValue().toDouble() : -1;
  }
  HWND bar = nullptr;
};

TEST_F(ProgressTest, RangePositionAndSteps) {
  bar = make(PROGRESS_CLASSW, PBS_SMOOTH, kProgress);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(send(PBM_GETPOS), 0);
  EXPECT_EQ(send(PBM_SETRANGE32, 0, 1000), MAKELRESULT(0, 100));  // the old range
  EXPECT_EQ(send(PBM_SETPOS, 250), 0);                             // the old position
  EXPECT_EQ(send(PBM_GETPOS), 250);
  EXPECT_EQ(read_out(), 250);

  EXPECT_EQ(send(PBM_SETPOS, 5000), 250);
  EXPECT_EQ(send(PBM_GETPOS), 1000);  // held to the range
  EXPECT_EQ(send(PBM_DELTAPOS, static_cast<WPARAM>(-100)), 1000);
  EXPECT_EQ(send(PBM_GETPOS), 900);
  EXPECT_EQ(read_out(), 900);

  PBRANGE range{};
  EXPECT_EQ(send(PBM_SETRANGE, 0, MAKELPARAM(10, 50)), MAKELRESULT(0, 1000));
  EXPECT_EQ(send(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 50);
  EXPECT_EQ(range.iLow, 10);
  EXPECT_EQ(range.iHigh, 50);
  EXPECT_EQ(send(PBM_GETPOS), 50);  // the narrower range pulled it in

  EXPECT_EQ(send(PBM_SETSTEP, 15), 10);  // the default step
  send(PBM_SETPOS, 30);
  EXPECT_EQ(send(PBM_STEPIT), 30);
  EXPECT_EQ(send(PBM_GETPOS), 45);
  send(PBM_STEPIT);  // 60 passes the end: it starts over from the low end
  EXPECT_EQ(send(PBM_GETPOS), 20);
  EXPECT_EQ(read_out(), 20);
}

TEST_F(ProgressTest, MarqueeOnlyForBarsMadeForIt) {
  for (const bool marquee_style : {true, false}) {
    SCOPED_TRACE(marquee_style);
    bar = make(PROGRESS_CLASSW, marquee_style ? PBS_MARQUEE : 0, kProgress);
    send(PBM_SETPOS, 40);
    send(PBM_SETMARQUEE, TRUE, 30);
    QAccessibleValueInterface* value = accessible_of(bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    // A busy bar has no range to speak of.
    EXPECT_EQ(value->maximumValue().toInt() == 0, marquee_style);
    send(PBM_SETMARQUEE, FALSE, 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(read_out(), 40);
    DestroyWindow(bar);
  }
}

}  // namespace
