// sinc_low_pass.h: the unwindowed sinc kernel and the causal convolution that adds to its output.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// kernel[i] = sin(x) * (cutoff + cutoff) / x with x = (i - (kernelLength - 1) * 0.5) * 2pi * cutoff.
// No window and no renormalisation: stored phoneme profiles depend on these exact taps. An odd
// kernelLength gives a 0/0 (NaN) tap at the centre. Does nothing for kernelLength <= 0.
void WriteSincKernel(float* kernel, int32_t kernelLength, float cutoff);

// For k = 0, outputStep, 2 * outputStep, ... below length, and taps j = 0 .. kernelLength - 1 in
// that order with j <= k: output[k] = kernel[j] * input[k - j] + output[k]. The output is not
// cleared: the filtered signal is added to what it holds. Outputs between the steps are left as
// they came in. input and output must be distinct. Nothing happens for length or kernelLength <= 0.
void AddConvolution(float* output, int32_t length, const float* input, const float* kernel, int32_t kernelLength,
                    int32_t outputStep = 1);

// Writes the kernel for cutoff (cycles per sample), then adds input convolved with it to output.
// kernelLength <= 0 touches neither kernel nor output; length <= 0 still writes the kernel.
void SincLowPassFilter(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                       float cutoff);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
