// filters_seam.cpp: the analysis job's LowPassFilter, reachable by tests.
#include "lipsync/low_pass_filter.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" void LowPassFilterProbe(NativeArray* data, float sampleRate, float cutoff, float range, int32_t outputStep)
    REREZ_SEAM("LowPassFilter");

void LowPassFilterProbe(NativeArray* data, float sampleRate, float cutoff, float range, int32_t outputStep) {
  algorithm::LowPassFilter(*data, sampleRate, cutoff, range, outputStep);
}

}  // namespace rerez::REREZ_BUILD_NS
