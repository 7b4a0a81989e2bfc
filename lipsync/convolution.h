// convolution.h: the causal direct convolution that adds to its output, shared by both sinc filters.
#pragma once

#include <stdint.h>

#include "frame/build.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// For k = 0, step, 2 * step, ... below length, and taps j = 0 .. kernelLength - 1 in that order
// with j <= k: output[k] = kernel[j] * input[k - j] + output[k]. The output is not cleared: the
// filtered signal is added to what it holds, and the outputs between the steps keep their values.
// The product and the sum fuse in the AVX2 build. input must not overlap output. step >= 1;
// nothing happens for length or kernelLength <= 0. Given squares, it takes one of their terms
// beside each moment of multiply-adds (a caller's sum that would otherwise run alone).
void AddConvolution(float* output, int32_t length, const float* input, const float* kernel, int32_t kernelLength,
                    int32_t step = 1, SquaresInOrder* squares = nullptr);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
