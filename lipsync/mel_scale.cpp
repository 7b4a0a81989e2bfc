// mel_scale.cpp: HzToMel and MelToHz, the mel scale of the filter bank and its inverse.
#include <math.h>

#include "frame/kernels.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

namespace {

// both factors go with the natural logarithm: 1127 is the usual ln form and 2595 only rescales
// the mel axis (it is not paired with log10 here), so mel edges spaced evenly give the same hertz
inline float MelFactor(uint8_t use2595) { return (use2595 & 1u) ? 2595.0f : 1127.0f; }

// The C library's logf and expf, not SLEEF's as elsewhere: the filter bank's edges, and so every
// stored phoneme profile, were made with them, and SLEEF's answers differ for 1,031,636 of the
// 2^32 inputs of logf and 17 to 18 million of expf's (both builds' variants, counted exhaustively).

}  // namespace

float HzToMel(float hz, uint8_t use2595) {
  const float u = hz / 700.0f + 1.0f;
  return MelFactor(use2595) * logf(u);
}

float MelToHz(float mel, uint8_t use2595) {
  const float e = expf(mel / MelFactor(use2595));
  return (e - 1.0f) * 700.0f;
}

}  // namespace algorithm

float HzToMel(float hz, uint8_t use2595) { return algorithm::HzToMel(hz, use2595); }
float MelToHz(float mel, uint8_t use2595) { return algorithm::MelToHz(mel, use2595); }

}  // namespace rerez::REREZ_BUILD_NS
