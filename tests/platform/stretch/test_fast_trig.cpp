// The phase vocoder's own angles and turns against the C library's: every octant and
// both axes for the arctangent, and advances as large as a block reaches for the turn.
#include "platform/stretch/fast_trig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(FastTrig, AnglesMatchTheLibraryInEveryOctantAndOnTheAxes) {
  double worst = 0;
  for (int i = 0; i < 720; ++i) {
    const double angle = -kPi + i * (kPi / 360);
    for (double radius : {1e-30, 1e-3, 1.0, 1e20}) {
      const double x = radius * std::cos(angle), y = radius * std::sin(angle);
      double error = std::fabs(stretch::fast_atan2(y, x) - std::atan2(y, x));
      error = std::min(error, std::fabs(error - 2 * kPi));  // -pi and pi are one angle
      worst = std::max(worst, error);
    }
  }
  EXPECT_LT(worst, 3e-7);
  const struct {
    double y, x, angle;
  } axes[] = {{0, 1, 0}, {1, 0, kPi / 2}, {0, -1, kPi}, {-1, 0, -kPi / 2}, {0, 0, 0}};
  for (const auto& a : axes) EXPECT_NEAR(stretch::fast_atan2(a.y, a.x), a.angle, 3e-7) << a.y << ", " << a.x;
}

TEST(FastTrig, TurnsMatchTheLibraryForSmallAndLargeAdvances) {
  double worst = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const double angle = i * 0.0337;  // past +-6700 rad, through every quarter
    const std::complex<double> t = stretch::unit_turn(angle);
    worst = std::max({worst, std::fabs(t.real() - std::cos(angle)), std::fabs(t.imag() - std::sin(angle))});
  }
  EXPECT_LT(worst, 1e-9);
  EXPECT_NEAR(stretch::round_to_whole(2.5), 2.0, 0);  // ties to even
  EXPECT_NEAR(stretch::round_to_whole(-3.7), -4.0, 0);
}

}  // namespace
