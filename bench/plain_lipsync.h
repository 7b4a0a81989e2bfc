// plain_lipsync.h: the lip-sync kernels' defining loops as plain scalar code, for the benchmarks to
// run beside the kernels: one element at a time, libm maths, baseline instructions, no fusion.
#pragma once

#include <cstdint>

namespace rerez::bench {

void PlainHammingWindow(float* data, int32_t length);
// writes the kernel's taps, then adds the convolution to output
void PlainSincLowPass(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                      float cutoff);
void PlainCosineTransform(const float* input, float* output, int32_t length);
// fills melDiv channels from a spectrum of length bins at sampleRate
void PlainMelFilterBank(const float* spectrum, float* mel, int32_t length, int32_t melDiv, float sampleRate);

// where the plain FFT takes and returns its four zero-filled halves per level
struct PlainScratch {
  float* (*take)(int32_t count);
  void (*give)(float* block);
};
void PlainFft(float* re, float* im, int32_t n, PlainScratch scratch);

}  // namespace rerez::bench
