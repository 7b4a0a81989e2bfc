// cosine_transform.h: the unnormalised type-II cosine transform that turns log-mel values into cepstra.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// output[k] = sum over n in increasing order of cos(((n + 0.5) * k) * (pi / length)) * input[n],
// with no scale factor, so output[0] is the plain sum. input and output must be distinct.
void CosineTransform(const float* input, float* output, int32_t length);

// The same outputs for first <= k < end only (0 <= first, end <= length), each exactly the value
// CosineTransform gives it; the other outputs are not written. For a caller that reads only some.
void CosineTransformOutputs(const float* input, float* output, int32_t length, int32_t first, int32_t end);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
