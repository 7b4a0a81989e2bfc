// ring_replay.cpp: the callback schedule and the ring writes.
#include "tools/rerez/sound/ring_replay.h"

#include <algorithm>
#include <cmath>

namespace rerez::tool {

RingReplay::RingReplay(const float* samples, int64_t count, int32_t sampleRate, int32_t ringSize, double frameRate)
    : samples_(samples), count_(count), sampleRate_(sampleRate), frameRate_(frameRate),
      ring_(static_cast<size_t>(ringSize), 0.0f) {
  if (count_ <= 0) return;
  // first guess from the durations, then corrected against the exact schedule
  frameCount_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(static_cast<double>(count_) * frameRate_ / sampleRate_)));
  while (frameCount_ > 1 && DeliveredBy(frameCount_ - 2) >= count_) --frameCount_;
  while (DeliveredBy(frameCount_ - 1) < count_) ++frameCount_;
}

int64_t RingReplay::DeliveredBy(int64_t f) const {
  const double due = std::floor(static_cast<double>(f + 1) * sampleRate_ / frameRate_);
  return due >= static_cast<double>(count_) ? count_ : static_cast<int64_t>(due);
}

bool RingReplay::Next(ReplayFrame& frame) {
  if (nextFrame_ >= frameCount_) return false;
  const int64_t target = DeliveredBy(nextFrame_);
  const int64_t ringSize = static_cast<int64_t>(ring_.size());
  // only the newest ringSize samples of this callback survive; skip the rest
  int64_t from = std::max(delivered_, target - ringSize);
  writePosition_ = static_cast<int32_t>((writePosition_ + (from - delivered_)) % ringSize);
  // in blocks up to the ring's end, then from its start
  while (from < target) {
    const int64_t block = std::min(target - from, ringSize - writePosition_);
    std::copy(samples_ + from, samples_ + from + block, ring_.begin() + writePosition_);
    from += block;
    writePosition_ = static_cast<int32_t>((writePosition_ + block) % ringSize);
  }
  delivered_ = target;
  frame.index = nextFrame_;
  frame.delivered = delivered_;
  frame.time = static_cast<double>(delivered_) / sampleRate_;
  frame.startIndex = writePosition_;
  ++nextFrame_;
  return true;
}

}  // namespace rerez::tool
