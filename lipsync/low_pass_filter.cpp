// low_pass_filter.cpp: the analysis job's in-place sinc low-pass with its two scratch arrays.
#include "lipsync/low_pass_filter.h"

#include <math.h>
#include <string.h>

#include "frame/scratch.h"
#include "lipsync/convolution.h"
#include "lipsync/sinc_low_pass.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

int32_t LowPassTapCount(float sampleRate, float range) {
  const float width = range / sampleRate;
  // rintf rounds half to even under the default rounding mode; an odd count is raised by one so
  // the kernel's centre falls between two taps
  const int32_t taps = static_cast<int32_t>(rintf(3.1f / width));
  return taps + (taps & 1);
}

void LowPassFilter(NativeArray& data, float sampleRate, float cutoff, float range, int32_t outputStep,
                   SquaresInOrder* squares) {
  const int32_t length = data.length;
  float* samples = ElementsOf<float>(data);

  // the copy is the convolution's input, as the filter works in place; it overwrites every
  // element, so the array is not zero-filled first
  NativeArray source = CreateFloatsToOverwrite(length);
  if (length > 0) memcpy(ElementsOf<float>(source), samples, static_cast<size_t>(length) * sizeof(float));

  const int32_t taps = LowPassTapCount(sampleRate, range);
  // WriteSincKernel writes every tap before the convolution reads one, so no zero fill either
  NativeArray kernel = CreateFloatsToOverwrite(taps);
  if (taps != 0) {
    // the pass band ends one transition width below the cut-off
    WriteSincKernel(ElementsOf<float>(kernel), taps, (cutoff - range) / sampleRate);
    AddConvolution(samples, length, ElementsOf<float>(source), ElementsOf<float>(kernel), taps, outputStep, squares);
  }

  Dispose(source);
  Dispose(kernel);
}

}  // namespace rerez::REREZ_BUILD_NS::algorithm
