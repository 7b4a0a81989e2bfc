// resample_linear.cpp: ResampleLinear, linear interpolation at the positions i * step.
#include "frame/kernels.h"
#include "frame/simd_ints.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void ResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength,
                    float step) {
  const int32_t last = inputLength - 1;
  const auto interpolate = [&](auto lanes, int32_t i) {
    using V = decltype(lanes);
    const V x = Mul(IndexAsFloat<V>(i), Set<V>(step));
    using I = IntsOf<V>;
    const I i0 = FloorToInts(x);
    const V t = Sub(x, ToFloat(i0));
    const V a = Gather(input, i0);
    // min(i0 + 1, last), formed in 32 bits
    const V b = Gather(input, Min(Add(i0, SplatInts(1, I{})), SplatInts(last, I{})));
    // a + (b - a) * t rather than (1 - t) * a + t * b: stored profiles were made with this form
    Store(output + i, Add(a, Mul(Sub(b, a), t)));
  };
  if (Overlaps(output, outputLength, input, inputLength)) {
    // a later output may read a sample an earlier one overwrote: one output at a time
    for (int32_t i = 0; i < outputLength; ++i) interpolate(One{}, i);
    return;
  }
  ForLanes(0, outputLength, interpolate);
}

}  // namespace algorithm

void ResampleLinear(const float* input, int32_t inputLength, float* output, int32_t outputLength, float step) {
  algorithm::ResampleLinear(input, inputLength, output, outputLength, step);
}

}  // namespace rerez::REREZ_BUILD_NS
