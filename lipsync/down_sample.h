// down_sample.h: bringing a block to a lower sample rate, into a new array for the caller.
#pragma once

#include <stdint.h>

#include "frame/build.h"
#include "rerez/rerez.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// Stores into output a new array (label 2, the caller disposes it) holding input at
// targetSampleRate; whatever output held is overwritten without being disposed. input is not
// changed.
// - sampleRate <= targetSampleRate: a copy of input, same length;
// - sampleRate a multiple of targetSampleRate: every step-th sample, input.length / step of them
//   (no averaging: the caller low-passes first);
// - otherwise: linear interpolation at step sampleRate / targetSampleRate (single precision),
//   rint(input.length / step) samples; a position that rounds onto the end of the block (which
//   takes 2^23 samples or more) gives the last sample, so nothing past the block is read.
// The caller guarantees both rates > 0.
void DownSample(NativeArray& input, NativeArray& output, int32_t sampleRate, int32_t targetSampleRate);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
