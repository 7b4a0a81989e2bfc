// ring_replay.cpp: the callback schedule and the ring writes.
#include "tools/rerez/sound/ring_replay.h"

#include <algorithm>
#include <cmath>

namespace rerez::tool {

// Replays a sample array into the ring in per-frame blocks, each Next writing what the schedule
// has due beyond what the ring already took. The constructor settles the frame count so that the
// last frame is the first to reach count samples; with no samples it stays 0 and Next returns
// false at once.
RingReplay::RingReplay(const float* samples, int64_t count, int32_t sampleRate, int32_t ringSize, double frameRate)
    : samples_(samples), count_(count), sampleRate_(sampleRate), frameRate_(frameRate),
      ring_(ringSize) {
  if (count_ <= 0) return;
  // first guess from the durations, then corrected against the exact schedule
  frameCount_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(static_cast<double>(count_) * frameRate_ / sampleRate_)));
  while (frameCount_ > 1 && DeliveredBy(frameCount_ - 2) >= count_) --frameCount_;
  while (DeliveredBy(frameCount_ - 1) < count_) ++frameCount_;
}

int64_t FrameEnd(int64_t f, int32_t sampleRate, double frameRate) {
  // Computed from the frame number, so fractions are not lost: at 44100 Hz and 24 frames a second,
  // frame 0 ends at 1837 and frame 1 at 3675.
  return static_cast<int64_t>(std::floor(static_cast<double>(f + 1) * sampleRate / frameRate));
}

int64_t RingReplay::DeliveredBy(int64_t f) const { return std::min(count_, FrameEnd(f, sampleRate_, frameRate_)); }

bool RingReplay::Next(ReplayFrame& frame) {
  if (nextFrame_ >= frameCount_) return false;
  const int64_t target = DeliveredBy(nextFrame_);
  ring_.Write(samples_ + ring_.written(), target - ring_.written());
  frame.index = nextFrame_;
  frame.delivered = target;
  frame.time = static_cast<double>(target) / sampleRate_;
  frame.startIndex = ring_.writePosition();
  ++nextFrame_;
  return true;
}

}  // namespace rerez::tool
