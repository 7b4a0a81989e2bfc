// sinc_low_pass.cpp: the sinc kernel, four or eight taps at a time, and the exported sinc low-pass.
#include "lipsync/sinc_low_pass.h"

#include "frame/kernels.h"
#include "frame/simd.h"
#include "lipsync/convolution.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS {
namespace algorithm {

void WriteSincKernel(float* kernel, int32_t kernelLength, float cutoff) {
  if (kernelLength <= 0) return;
  const float centre = static_cast<float>(kernelLength - 1) * 0.5f;
  const float omega = 6.2831855f * cutoff;
  const float gain = cutoff + cutoff;
  ForLanes(0, kernelLength, [&](auto lane, int32_t i) {
    using V = decltype(lane);
    const V x = Mul(Sub(IndexAsFloat<V>(i), Set<V>(centre)), Set<V>(omega));
    // the product first, then the quotient, as the stored profiles were made
    Store(kernel + i, Div(Mul(Sin(x), Set<V>(gain)), x));
  });
}

void SincLowPassFilter(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                       float cutoff) {
  if (kernelLength <= 0) return;
  WriteSincKernel(kernel, kernelLength, cutoff);
  if (Overlaps(output, length, input, length) || Overlaps(output, length, kernel, kernelLength)) {
    // each product reads input and kernel as earlier outputs left them: one output and one tap at
    // a time, with the same fusion as the vector runs
    for (int32_t k = 0; k < length; ++k)
      for (int32_t j = 0; j < kernelLength && j <= k; ++j)
        output[k] = MulAdd(One{kernel[j]}, One{input[k - j]}, One{output[k]}).v;
    return;
  }
  AddConvolution(output, length, input, kernel, kernelLength);
}

}  // namespace algorithm

void SincLowPassFilter(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                       float cutoff) {
  algorithm::SincLowPassFilter(output, length, input, kernel, kernelLength, cutoff);
}

}  // namespace rerez::REREZ_BUILD_NS
