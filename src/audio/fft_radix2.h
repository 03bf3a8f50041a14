// The in-place radix-2 FFT of the spectral effects (center cancel, convolution).
#pragma once

#include <complex>

// n must be a power of two. The inverse is scaled by 1/n, the forward transform not.
void fft_radix2(std::complex<float>* data, int n, bool inverse);
