// filters_seam.cpp: the analysis job's LowPassFilter and its convolution, reachable by tests and benchmarks.
#include "lipsync/convolution.h"
#include "lipsync/low_pass_filter.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

// Forwards test calls to the filter code; each probe is declared before its definition because a
// definition cannot carry the assembler name REREZ_SEAM sets.
extern "C" void LowPassFilterProbe(NativeArray* data, float sampleRate, float cutoff, float range, int32_t outputStep)
    REREZ_SEAM("LowPassFilter");

void LowPassFilterProbe(NativeArray* data, float sampleRate, float cutoff, float range, int32_t outputStep) {
  // data is dereferenced here, so it must not be null.
  algorithm::LowPassFilter(*data, sampleRate, cutoff, range, outputStep);
}

extern "C" void AddConvolutionProbe(float* output, int32_t length, const float* input, const float* kernel,
                                    int32_t kernelLength, int32_t step) REREZ_SEAM("AddConvolution");

// C linkage and the exported name come from the declaration above, so both parameter lists must
// stay identical.
void AddConvolutionProbe(float* output, int32_t length, const float* input, const float* kernel,
                         int32_t kernelLength, int32_t step) {
  algorithm::AddConvolution(output, length, input, kernel, kernelLength, step);
}

}  // namespace rerez::REREZ_BUILD_NS
