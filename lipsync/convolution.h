// convolution.h: the causal direct convolution that adds to its output, shared by both sinc filters.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// The input of a convolution that computes only every step-th output is kept grouped by phase:
// first samples 0, step, 2 * step, ..., then 1, 1 + step, ..., up to phase step - 1. Then every
// tap of a run of consecutive computed outputs reads consecutive memory. With step 1 the grouped
// order is the plain order. source holds length samples; grouped receives them, and they must not
// overlap.
void GroupByPhase(float* grouped, const float* source, int32_t length, int32_t step);

// For k = 0, step, 2 * step, ... below length, and taps j = 0 .. kernelLength - 1 in that order
// with j <= k: output[k] = kernel[j] * input[k - j] + output[k], where input is the phase-grouped
// copy of GroupByPhase (the plain samples for step 1). The output is not cleared: the filtered
// signal is added to what it holds, and the outputs between the steps keep their values. The
// product and the sum fuse in the AVX2 build. input must not overlap output. step >= 1; nothing
// happens for length or kernelLength <= 0.
void AddConvolution(float* output, int32_t length, const float* groupedInput, const float* kernel, int32_t kernelLength,
                    int32_t step = 1);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
