// copy_strided.cpp: CopyStrided, every stride-th sample into a dense buffer.
#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void CopyStrided(const float* input, float* output, int32_t outputLength, int32_t stride) {
  if (stride == 1 && !Overlaps(output, outputLength, input, outputLength)) {
    // the plain copy that decimation by 1 asks for, a vector at a time
    ForLanes(0, outputLength, [&](auto lanes, int32_t i) {
      using V = decltype(lanes);
      Store(output + i, Load<V>(input + i));
    });
    return;
  }
  // the index is a running 32-bit sum; the caller keeps (outputLength - 1) * stride within int32
  int32_t index = 0;
  for (int32_t i = 0; i < outputLength; ++i, index += stride) output[i] = input[index];
}

}  // namespace algorithm

void CopyStrided(const float* input, float* output, int32_t outputLength, int32_t stride) {
  algorithm::CopyStrided(input, output, outputLength, stride);
}

}  // namespace rerez::REREZ_BUILD_NS
