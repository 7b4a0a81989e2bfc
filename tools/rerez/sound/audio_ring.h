// audio_ring.h: the ring buffer an engine's audio callback fills and the analysis job reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rerez::tool {

// Starts as silence. Each write continues at the write position and wraps; of a write longer
// than the ring only its newest size() samples stay. The write position is where the oldest
// sample is, the job's startIndex.
class AudioRing {
 public:
  explicit AudioRing(int32_t size) : samples_(static_cast<size_t>(size), 0.0f) {}

  void Write(const float* samples, int64_t count);

  const std::vector<float>& samples() const { return samples_; }
  int32_t writePosition() const { return writePosition_; }
  // samples written since the start
  int64_t written() const { return written_; }

 private:
  std::vector<float> samples_;
  int32_t writePosition_ = 0;
  int64_t written_ = 0;
};

}  // namespace rerez::tool
