#include "audio/fft_radix2.h"

#include <cmath>
#include <utility>

namespace {

// std::complex's operator* checks for infinities on every product; the samples here
// are finite, and the plain product keeps the transform cheap.
inline std::complex<float> times(std::complex<float> a, std::complex<float> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

void fft_radix2(std::complex<float>* data, int n, bool inverse) {
  if (n < 2) return;
  for (int i = 0, j = 0; i < n - 1; ++i) {
    if (i < j) std::swap(data[i], data[j]);
    int k = n / 2;
    while (j >= k) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  constexpr float kPi = 3.1415927f;
  for (int len = 2; len <= n; len *= 2) {
    // One cosine and one sine per stage; the twiddles follow by recurrence.
    const float angle = (inverse ? 2.0f : -2.0f) * kPi / static_cast<float>(len);
    const std::complex<float> step(std::cos(angle), std::sin(angle));
    const int half = len / 2;
    for (int start = 0; start < n; start += len) {
      std::complex<float> w(1.0f, 0.0f);
      std::complex<float>* a = data + start;
      for (int k = 0; k < half; ++k) {
        const std::complex<float> t = times(w, a[k + half]);
        a[k + half] = a[k] - t;
        a[k] = a[k] + t;
        w = times(w, step);
      }
    }
  }
  if (inverse) {
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) data[i] *= scale;
  }
}
