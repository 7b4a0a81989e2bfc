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
    output = CreateFloatsToOverwrite(length);  // each new array below is written whole
    if (length > 0) memcpy(output.buffer, samples, static_cast<size_t>(length) * sizeof(float));
    return;
  }
  if (sampleRate % targetSampleRate == 0) {
    // decimation alone: the caller has low-passed the block already
    const int32_t step = sampleRate / targetSampleRate;
    const int32_t count = length / step;
    output = CreateFloatsToOverwrite(count);
    CopyStrided(samples, ElementsOf<float>(output), count, step);
    return;
  }
  const float step = static_cast<float>(sampleRate) / static_cast<float>(targetSampleRate);
  const int32_t count = static_cast<int32_t>(rintf(static_cast<float>(length) / step));
  output = CreateFloatsToOverwrite(count);
  float* resampled = ElementsOf<float>(output);
  // (count - 1) * step lies below length in exact arithmetic, but from 2^23 samples on the float
  // position can round up to length itself; those last outputs take the last sample instead of
  // reading past the block
  int32_t inside = count;
  while (inside > 0 && static_cast<int64_t>(floorf(static_cast<float>(inside - 1) * step)) >= length) --inside;
  ResampleLinear(samples, length, resampled, inside, step);
  for (int32_t j = inside; j < count; ++j) resampled[j] = samples[length - 1];
}

}  // namespace rerez::REREZ_BUILD_NS::algorithm
