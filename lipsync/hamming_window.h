// hamming_window.h: the symmetric Hamming window applied in place before the spectrum is taken.
#pragma once

#include <stdint.h>

#include "frame/build.h"

namespace rerez::REREZ_BUILD_NS::algorithm {

// data[i] *= cos((i / (length - 1)) * 2pi) * -0.46 + 0.54 for i in [0, length). A length of 1
// divides 0 by 0 and leaves NaN; a length of 0 or less does nothing.
void ApplyHammingWindow(float* data, int32_t length);

}  // namespace rerez::REREZ_BUILD_NS::algorithm
