// down_sample.cpp: DownSample, a block brought to a lower rate in a new array for the caller.
#include "lipsync/down_sample.h"

#include <math.h>
#include <string.h>

#include "frame/scratch.h"
#include "lipsync/primitives.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

void DownSample(NativeArray& input, NativeArray& output, int32_t sampleRate, int32_t targetSampleRate) {
  const float* samples = ElementsOf<const float>(input);
  const int32_t length = input.length;
  if (sampleRate <= targetSampleRate) {
    // equal rates and up-sampling requests hand back the block unchanged
    output = CreateFloats(length);
    if (length > 0) memcpy(output.buffer, samples, static_cast<size_t>(length) * sizeof(float));
    return;
  }
  if (sampleRate % targetSampleRate == 0) {
    // decimation alone: the caller has low-passed the block already
    const int32_t step = sampleRate / targetSampleRate;
    const int32_t count = length / step;
    output = CreateFloats(count);
    CopyStrided(samples, ElementsOf<float>(output), count, step);
    return;
  }
  // (count - 1) * step stays below length, so the interpolation never reads past the block
  const float step = static_cast<float>(sampleRate) / static_cast<float>(targetSampleRate);
  const int32_t count = static_cast<int32_t>(rintf(static_cast<float>(length) / step));
  output = CreateFloats(count);
  ResampleLinear(samples, length, ElementsOf<float>(output), count, step);
}

}  // namespace rerez::REREZ_BUILD_NS::algorithm
