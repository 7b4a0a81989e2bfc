// pre_emphasis.cpp: ApplyPreEmphasis, the first-order difference output[i] = input[i] - c * input[i - 1].
#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void ApplyPreEmphasis(float* output, const float* input, int32_t length, float coefficient) {
  if (length < 2) return;
  // Written elements output[1 .. length - 1], read elements input[0 .. length - 1]. If they share
  // memory a step may read what an earlier step wrote (in place this is the recursion
  // y[i] = x[i] - c * y[i - 1]), so only disjoint buffers take the vector path.
  if (output == input) {
    // in place input[i - 1] is the output just written: keep it in a register rather than wait
    // for the store to reach the next load
    float previous = input[0];
    for (int32_t i = 1; i < length; ++i) {
      const float y = input[i] - previous * coefficient;
      output[i] = y;
      previous = y;
    }
    return;
  }
  if (Overlaps(output + 1, length - 1, input, length)) {
    for (int32_t i = 1; i < length; ++i) {
      const float previous = input[i - 1] * coefficient;
      output[i] = input[i] - previous;
    }
    return;
  }
  // the product rounded, then the difference: no fused form, in either build
  ForLanes(1, length, [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    const V previous = Mul(Load<V>(input + i - 1), Set<V>(coefficient));
    Store(output + i, Sub(Load<V>(input + i), previous));
  });
}

}  // namespace algorithm

void ApplyPreEmphasis(float* output, const float* input, int32_t length, float coefficient) {
  algorithm::ApplyPreEmphasis(output, input, length, coefficient);
}

}  // namespace rerez::REREZ_BUILD_NS
