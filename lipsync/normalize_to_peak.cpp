// normalize_to_peak.cpp: NormalizeToPeak, scaling a block so that its peak magnitude is value.
#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

// below single-precision epsilon a block counts as silence and is not amplified
constexpr float kSilencePeak = 1.1920929e-7f;

void NormalizeToPeak(float* data, int32_t length, float value) {
  if (length <= 0) return;
  const float peak = MaxAbsolute(data, length);
  if (peak < kSilencePeak) return;
  const float scale = value / peak;  // once, so every element gets the same factor
  ForLanes(0, length, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    Store(data + i, Mul(Load<V>(data + i), Set<V>(scale)));
  });
}

}  // namespace algorithm

void NormalizeToPeak(float* data, int32_t length, float value) { algorithm::NormalizeToPeak(data, length, value); }

}  // namespace rerez::REREZ_BUILD_NS
