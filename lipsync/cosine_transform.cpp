// cosine_transform.cpp: the type-II cosine transform, four or eight outputs at a time.
#include "lipsync/cosine_transform.h"

#include "frame/kernels.h"
#include "frame/simd.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void CosineTransform(const float* input, float* output, int32_t length) {
  if (length <= 0) return;
  const float a = 3.1415927f / static_cast<float>(length);
  // lanes are outputs k; every lane sums its terms in increasing n, each with its own cosine
  ForLanes(0, length, [&](auto lane, int32_t k) {
    using V = decltype(lane);
    const V frequency = IndexAsFloat<V>(k);
    const V scale = Set<V>(a);
    V sum = Set<V>(0.0f);
    for (int32_t n = 0; n < length; ++n) {
      const V angle = Mul(Mul(Set<V>(static_cast<float>(n) + 0.5f), frequency), scale);
      sum = MulAdd(Cos(angle), Set<V>(input[n]), sum);
    }
    Store(output + k, sum);
  });
}

}  // namespace algorithm

void CosineTransform(const float* input, float* output, int32_t length) {
  algorithm::CosineTransform(input, output, length);
}

}  // namespace rerez::REREZ_BUILD_NS
