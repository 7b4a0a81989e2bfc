// low_pass_filter.h: the analysis job's in-place sinc low-pass, its tap count following the transition width.
#pragma once

#include <stdint.h>

#include "frame/build.h"
#include "lipsync/primitives.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// Tap count for a transition width of range hertz at sampleRate: rintf(3.1 / (range / sampleRate)),
// ties to even, raised to the next even number.
int32_t LowPassTapCount(float sampleRate, float range);

// Filters data in place with a sinc kernel whose pass band ends at cutoff - range hertz; the
// filtered sum is added to each sample's incoming value. Takes a copy of data and the kernel as
// scratch arrays (label 2, in that order) and releases the copy first, then the kernel. With
// outputStep k (>= 1) only samples 0, k, 2k, ... are computed (for a caller that keeps only those) and
// the others stay as they came in; every host call and every computed value stays the same.
// Given squares, the convolution takes their terms beside its multiply-adds.
void LowPassFilter(NativeArray& data, float sampleRate, float cutoff, float range, int32_t outputStep = 1,
                   SquaresInOrder* squares = nullptr);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
