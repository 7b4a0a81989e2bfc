// cosine_transform.cpp: the type-II cosine transform, four or eight outputs at a time.
#include "lipsync/cosine_transform.h"

#include "frame/kernels.h"
#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void CosineTransformOutputs(const float* input, float* output, int32_t length, int32_t first, int32_t end) {
  if (length <= 0) return;
  const float a = 3.1415927f / static_cast<float>(length);
  // lanes are outputs k; every lane sums its terms in increasing n, each with its own cosine. The
  // last vector runs full width too (its lanes past the end only cost cosines) and stores the
  // lanes that exist. A lane's value depends only on its k, not on where its vector starts.
  const Vec scale = Set<Vec>(a);
  for (int32_t k = first; k < end; k += kLanes) {
    const Vec frequency = IndexAsFloat<Vec>(k);
    Vec sum = Set<Vec>(0.0f);
    for (int32_t n = 0; n < length; ++n) {
      const Vec angle = Mul(Mul(Set<Vec>(static_cast<float>(n) + 0.5f), frequency), scale);
      sum = MulAdd(Cos(angle), Set<Vec>(input[n]), sum);
    }
    if (end - k >= kLanes) {
      Store(output + k, sum);
    } else {
      float lanes[kLanes];
      Store(lanes, sum);
      for (int32_t l = 0; l < end - k; ++l) output[k + l] = lanes[l];
    }
  }
}

void CosineTransform(const float* input, float* output, int32_t length) {
  CosineTransformOutputs(input, output, length, 0, length);
}

}  // namespace algorithm

void CosineTransform(const float* input, float* output, int32_t length) {
  algorithm::CosineTransform(input, output, length);
}

}  // namespace rerez::REREZ_BUILD_NS
