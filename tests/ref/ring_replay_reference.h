// ring_replay_reference.h: the block the analysis job sees of a replayed sound, in double.
//
// It is the newest ringSize samples, with silence before the sound.
#pragma once

#include <cstdint>
#include <vector>

namespace rerez::ref {

// the block in time order once `delivered` samples have arrived: samples[delivered - ringSize ..
// delivered - 1], with 0 for the positions before the first sample
std::vector<double> RingWindow(const std::vector<float>& samples, int64_t delivered, int32_t ringSize);

// sqrt(sum of x^2 / ringSize) over that block
double RingWindowRms(const std::vector<float>& samples, int64_t delivered, int32_t ringSize);

}  // namespace rerez::ref
