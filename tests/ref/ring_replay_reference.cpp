// ring_replay_reference.cpp: the ring's window, plainly.
#include "tests/ref/ring_replay_reference.h"

#include <cmath>

namespace rerez::ref {

// Builds the block in time order and takes its RMS from it; the sum is divided by ringSize, so
// leading silence lowers the result, and delivered must not exceed samples.size().
std::vector<double> RingWindow(const std::vector<float>& samples, int64_t delivered, int32_t ringSize) {
  std::vector<double> window;
  for (int64_t i = delivered - ringSize; i < delivered; ++i) window.push_back(i < 0 ? 0.0 : double{samples[static_cast<size_t>(i)]});
  return window;
}

double RingWindowRms(const std::vector<float>& samples, int64_t delivered, int32_t ringSize) {
  double sum = 0;
  for (double x : RingWindow(samples, delivered, ringSize)) sum += x * x;
  return std::sqrt(sum / ringSize);
}

}  // namespace rerez::ref
