// Angles and unit turns for the phase vocoder, cheaper than the C library's: an
// arctangent within 3e-7 rad, and a turn by any angle within 1e-9, both far below what
// a block's phases could show.
#pragma once

#include <cmath>
#include <complex>

namespace stretch {

// The angle of (x, y), as std::atan2 gives it, to within 3e-7 rad.
inline double fast_atan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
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
  if (ay > ax) r = 1.5707963267948966 - r;
  if (x < 0) r = 3.141592653589793 - r;
  return y < 0 ? -r : r;
}

inline double fast_arg(std::complex<double> z) { return fast_atan2(z.imag(), z.real()); }

// cos and sin of `angle` (any size a block's phase advance reaches), to within 1e-9:
// brought to a quarter turn around zero, where short Taylor series suffice.
inline std::complex<double> unit_turn(double angle) {
  constexpr double kHalfPi = 1.5707963267948966;
  const double quarters = angle * (1 / kHalfPi);
  // Rounded by a cast: the library's rounding is a call on baseline x86-64.
  const double q = static_cast<double>(static_cast<long long>(quarters + (quarters < 0 ? -0.5 : 0.5)));
  // In two parts, so that large angles keep their fraction.
  const double x = (angle - q * 1.5707963109016418) - q * 1.5893254773528197e-08;
  const double x2 = x * x;
  const double s = x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 - x2 / 39916800)))));
  const double c = 1 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800 + x2 / 479001600)))));
  switch (static_cast<long long>(q) & 3) {
    case 0: return {c, s};
    case 1: return {-s, c};
    case 2: return {-c, -s};
    default: return {s, -c};
  }
}

}  // namespace stretch
