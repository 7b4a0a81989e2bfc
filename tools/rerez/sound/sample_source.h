// sample_source.h: mono samples that arrive over time: standard input, or a sound file played.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "tools/rerez/sound/stop_signals.h"

namespace rerez::tool {

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual int32_t sampleRate() const = 0;
  // Appends the next samples, waiting for them when they are not there yet. False at the end or
  // when a stop signal came (stop.Raised() tells which).
  virtual bool Read(std::vector<float>& mono, StopSignals& stop) = 0;
};

// Keeps a stream to the real-time schedule of its sample rate, counted from the first call.
class RealtimePacer {
 public:
  explicit RealtimePacer(int32_t sampleRate) : sampleRate_(sampleRate) {}
  // waits until `delivered` samples are due; false when a stop signal came instead
  bool WaitFor(int64_t delivered, StopSignals& stop);

 private:
  int32_t sampleRate_;
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace rerez::tool
