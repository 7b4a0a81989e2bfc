// fft.h: the recursive radix-2 FFT and the magnitude spectrum built on it.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// Replaces spectrumRe[0, N) and spectrumIm[0, N) by their forward transform, unscaled, with the
// negative exponent, by recursive decimation in time. Every level of length L >= 2 splits into two
// halves of L / 2; an odd level leaves its element L - 1 as it was and still divides its twiddle
// angle by L, so lengths that are not powers of two give this recursion's result, not a true DFT
// (stored phoneme profiles were made with it). N < 2 changes nothing.
// Each level takes four zero-filled scratch arrays of L / 2 floats (evenRe, evenIm, oddRe, oddIm,
// released in that order) from the host's temporary allocator; the two arrays must not overlap.
void FFT(float* spectrumRe, float* spectrumIm, int32_t N);

// The two ways FFT computes the same bits: node by node down the recursion (any N), or depth by
// depth over all nodes of a depth in stack buffers (N <= kFftByLevelsMax), which FFT uses for
// short transforms. Both make exactly the host calls above.
constexpr int32_t kFftByLevelsMax = 512;
void FFTByRecursion(float* spectrumRe, float* spectrumIm, int32_t N);
void FFTByLevels(float* spectrumRe, float* spectrumIm, int32_t N);

// spectrum[i] = |X[i]| for every i in [0, N), X the FFT above of the real block data[0, N).
// Takes re then im (N floats each) from the host's temporary allocator and releases re then im,
// also for N <= 0, where nothing is written (a negative N takes two empty arrays, as N = 0 does).
// data is read completely before spectrum is written, so the two may be the same array.
void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
