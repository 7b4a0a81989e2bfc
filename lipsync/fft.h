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
// The two arrays must not overlap. Temporaries come from the host's temporary allocator (label 2,
// alignment 4), are all released before the call returns, and never hold more than 16 * N bytes
// at once.
void FFT(float* spectrumRe, float* spectrumIm, int32_t N);

// The two ways FFT computes the same bits: node by node down the recursion (any N), with every
// level's four halves in one block taken per transform, or depth by depth over all nodes of a
// depth in stack buffers (N <= kFftByLevelsMax, no host calls), which FFT uses for short
// transforms.
constexpr int32_t kFftByLevelsMax = 512;
void FFTByRecursion(float* spectrumRe, float* spectrumIm, int32_t N);
void FFTByLevels(float* spectrumRe, float* spectrumIm, int32_t N);

// spectrum[i] = |X[i]| for every i in [0, N), X the FFT above of the real block data[0, N).
// Takes re and im (N floats each) as one block from the host's temporary allocator, besides the
// FFT's own (at most 24 * N bytes live at once); N <= 0 takes nothing and writes nothing. data is
// read completely before spectrum is written, so the two may be the same array.
void MagnitudeSpectrum(const float* data, float* spectrum, int32_t N);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
