// mixer_filter.h: the one libsoxr filter that brings sound to the mixer's rate, a whole file at
// once or a stream chunk by chunk, so that both give the analysis the same sound.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// mono float samples in and out
inline soxr_io_spec_t MixerIoSpec() { return soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I); }
// libsoxr's high-quality linear-phase filter
inline soxr_quality_spec_t MixerQualitySpec() { return soxr_quality_spec(SOXR_HQ, 0); }

// a ToolError naming both rates when libsoxr reported error
inline void CheckResampling(soxr_error_t error, int32_t fromRate, int32_t toRate) {
  if (error != nullptr)
    throw ToolError("cannot resample from " + std::to_string(fromRate) + " to " + std::to_string(toRate) + " Hz: " + error);
}

}  // namespace rerez::tool
