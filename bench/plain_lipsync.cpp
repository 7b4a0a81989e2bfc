// plain_lipsync.cpp: the plain scalar loops the lip-sync benchmarks measure the kernels against.
#include "bench/plain_lipsync.h"

#include <cmath>
#include <initializer_list>

namespace rerez::bench {

// Scales data in place by a raised cosine, 0.08 at both ends and 1 in the middle: with length 5, i
// = 2 gives cos(pi) = -1, so 0.46 + 0.54 = 1.
void PlainHammingWindow(float* data, int32_t length) {
  const float d = static_cast<float>(length - 1);
  for (int32_t i = 0; i < length; ++i)
    data[i] = (cosf(static_cast<float>(i) / d * 6.2831855f) * -0.46f + 0.54f) * data[i];
}

void PlainSincLowPass(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                      float cutoff) {
  const float centre = static_cast<float>(kernelLength - 1) * 0.5f;
  const float omega = 6.2831855f * cutoff;
  const float gain = cutoff + cutoff;
  for (int32_t i = 0; i < kernelLength; ++i) {
    const float x = (static_cast<float>(i) - centre) * omega;
    kernel[i] = sinf(x) * gain / x;
  }
  // The bound j <= k treats input before sample 0 as silence, so output[2] uses at most taps 0 to
  // 2.
  for (int32_t k = 0; k < length; ++k)
    for (int32_t j = 0; j < kernelLength && j <= k; ++j) output[k] = kernel[j] * input[k - j] + output[k];
}

// Unscaled DCT-II: output[0] is the plain sum of input. Each output reads the whole input, so the
// two arrays must not overlap.
void PlainCosineTransform(const float* input, float* output, int32_t length) {
  const float a = 3.1415927f / static_cast<float>(length);
  for (int32_t k = 0; k < length; ++k) {
    float s = 0;
    for (int32_t n = 0; n < length; ++n)
      s = s + cosf(((static_cast<float>(n) + 0.5f) * static_cast<float>(k)) * a) * input[n];
    output[k] = s;
  }
}

void PlainMelFilterBank(const float* spectrum, float* mel, int32_t length, int32_t melDiv, float sampleRate) {
  if (melDiv < 1) return;
  const float fMax = sampleRate * 0.5f;
  const float melMax = 1127.0f * std::log(fMax / 700.0f + 1.0f);
  const float df = fMax / static_cast<float>(length / 2);
  // Triangle i spans edges i to i + 2, so melDiv triangles need melDiv + 1 steps; 3 channels take
  // 4 steps, the last edge landing on fMax.
  const float dMel = melMax / static_cast<float>(melDiv + 1);
  auto melToHz = [](float m) { return (std::exp(m / 1127.0f) - 1.0f) * 700.0f; };
  for (int32_t i = 0; i < melDiv; ++i) {
    const float fB = melToHz(static_cast<float>(i) * dMel);
    const float fC = melToHz(static_cast<float>(i + 1) * dMel);
    const float fE = melToHz(static_cast<float>(i + 2) * dMel);
    const int32_t iB = static_cast<int32_t>(std::ceil(fB / df));
    const int32_t iC = static_cast<int32_t>(std::rint(fC / df));
    const int32_t iE = static_cast<int32_t>(std::floor(fE / df));
    // Half the base is the area of a triangle of height 1, so dividing by h gives every channel
    // unit area however wide it is.
    const float h = (fE - fB) * 0.5f;
    float sum = 0.0f;
    for (int32_t j = iB + 1; j <= iE; ++j) {
      const float f = static_cast<float>(j) * df;
      const float w = j < iC ? (f - fB) / (fC - fB) : (fE - f) / (fE - fC);
      sum = sum + (w / h) * spectrum[j];
    }
    mel[i] = sum;
  }
}

// Recursive radix-2 forward transform, unscaled, overwriting re and im. n must be a power of two,
// since each level splits it into equal halves.
void PlainFft(float* re, float* im, int32_t n, PlainScratch scratch) {
  if (n < 2) return;
  const int32_t h = n >> 1;
  float* evenRe = scratch.take(h);
  float* evenIm = scratch.take(h);
  float* oddRe = scratch.take(h);
  float* oddIm = scratch.take(h);
  // The split is copied out first because the butterflies below overwrite re and im.
  for (int32_t i = 0; i < h; ++i) {
    evenRe[i] = re[2 * i];
    evenIm[i] = im[2 * i];
    oddRe[i] = re[2 * i + 1];
    oddIm[i] = im[2 * i + 1];
  }
  PlainFft(evenRe, evenIm, h, scratch);
  PlainFft(oddRe, oddIm, h, scratch);
  for (int32_t k = 0; k < h; ++k) {
    const float theta = (static_cast<float>(k) * -6.2831855f) / static_cast<float>(n);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float tr = oddRe[k] * c - oddIm[k] * s;
    const float ti = oddRe[k] * s + oddIm[k] * c;
    // The twiddle at k + h is the negative of the one at k, so one product serves both outputs.
    re[k] = evenRe[k] + tr;
    im[k] = evenIm[k] + ti;
    re[k + h] = evenRe[k] - tr;
    im[k + h] = evenIm[k] - ti;
  }
  // Blocks go back in the order taken, not reversed, so scratch cannot rely on stack order.
  for (float* half : {evenRe, evenIm, oddRe, oddIm}) scratch.give(half);
}

}  // namespace rerez::bench
