// sinc_low_pass.h: the unwindowed sinc kernel and the low-pass that adds the filtered signal to its output.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// kernel[i] = sin(x) * (cutoff + cutoff) / x with x = (i - (kernelLength - 1) * 0.5) * 2pi * cutoff.
// No window and no renormalisation: stored phoneme profiles depend on these exact taps. An odd
// kernelLength gives a 0/0 (NaN) tap at the centre, cutoff 0 NaN everywhere. Does nothing for
// kernelLength <= 0.
void WriteSincKernel(float* kernel, int32_t kernelLength, float cutoff);

// Writes the kernelLength taps for cutoff (cycles per sample) into kernel, then adds input
// convolved with them to output (output is not cleared; see AddConvolution). kernelLength <= 0
// touches neither kernel nor output; length <= 0 still writes the kernel. input and output hold
// length floats. Outputs run in increasing order, each step reading the buffers as they stand, so
// an output that overlaps input or kernel reads what earlier outputs wrote.
void SincLowPassFilter(float* output, int32_t length, const float* input, float* kernel, int32_t kernelLength,
                       float cutoff);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
