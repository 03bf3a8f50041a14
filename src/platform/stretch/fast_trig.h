// Angles and unit turns for the phase vocoder, cheaper than the C library's: an
// arctangent within 3e-7 rad, and a turn by any angle within 1e-9, both far below what
// a block's phases could show.
#pragma once

#include <cmath>
#include <complex>

namespace stretch {

// The nearest whole number to `x` (|x| below 2^51), ties to even: adding and taking
// away 1.5 x 2^52 leaves no fraction; no branch and no library call.
inline double round_to_whole(double x) {
  constexpr double kShifter = 6755399441055744.0;
  return (x + kShifter) - kShifter;
}

// The angle of (x, y), as std::atan2 gives it, to within 3e-7 rad. The octant is
// taken by arithmetic rather than branches: on noise a branch on it is a coin toss.
inline double fast_atan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double steep = static_cast<double>(ay > ax);
  const double hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
  if (hi == 0.0) return 0.0;
  const double a = lo / hi, s = a * a;
  // An odd polynomial fitted to atan over [0, 1].
  double r = 0.006811788753;
  r = r * s - 0.03360421406;
  r = r * s + 0.07962367763;
  r = r * s - 0.1323334351;
  r = r * s + 0.1980781644;
  r = r * s - 0.3331736826;
  r = r * s + 0.9999961117;
  r *= a;
  r += steep * (1.5707963267948966 - 2 * r);
  r += static_cast<double>(x < 0) * (3.141592653589793 - 2 * r);
  return std::copysign(r, y);
}

inline double fast_arg(std::complex<double> z) { return fast_atan2(z.imag(), z.real()); }

// cos and sin of `angle` (any size a block's phase advance reaches), to within 1e-9:
// brought to a quarter turn around zero, where short Taylor series suffice.
inline std::complex<double> unit_turn(double angle) {
  const double q = round_to_whole(angle * (2 / 3.141592653589793));
  // In two parts, so that large angles keep their fraction.
  const double x = (angle - q * 1.5707963109016418) - q * 1.5893254773528197e-08;
  const double x2 = x * x;
  const double s = x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 - x2 * (1.0 / 39916800))))));
  const double c = 1 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800 + x2 * (1.0 / 479001600))))));
  // The quarter selects without branches: odd ones swap cos and sin, and the signs follow.
  const long long quarter = static_cast<long long>(q);
  const double odd = static_cast<double>(quarter & 1);
  const double cos_part = c + odd * (s - c), sin_part = s + odd * (c - s);
  const double cos_sign = 1 - 2 * static_cast<double>(((quarter + 1) >> 1) & 1);
  const double sin_sign = 1 - 2 * static_cast<double>((quarter >> 1) & 1);
  return {cos_sign * cos_part, sin_sign * sin_part};
}

}  // namespace stretch
