// running_voicing.cpp: the loudest volume of a sliding window, kept as a decreasing queue.
#include "tools/rerez/sound/running_voicing.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/lipsync/lipsync_analysis.h"

namespace rerez::tool {

// Keeps only frames that can still become the window's loudest: a new volume removes the earlier
// ones it matches or exceeds, so the front is the maximum.
RunningVoicing::RunningVoicing(double voicedLevel, double floor, double windowSeconds, double frameRate)
    : voicedLevel_(voicedLevel), floor_(std::max<double>(floor, kNoiseFloor)),
      windowFrames_(std::max<int64_t>(1, static_cast<int64_t>(std::llround(windowSeconds * frameRate)))) {}

float RunningVoicing::Mark(TimelineFrame& frame) {
  // A NaN would defeat the comparisons that keep the queue ordered, so it counts as silence.
  const float volume = std::isfinite(frame.volume) ? frame.volume : 0.0f;
  while (!window_.empty() && window_.back().second <= volume) window_.pop_back();
  // Added before old entries expire, so the queue is never empty below.
  window_.emplace_back(index_, volume);
  while (window_.front().first <= index_ - windowFrames_) window_.pop_front();
  ++index_;
  const float top = loudest();
  frame.voiced = FiniteFrame(frame) && frame.volume >= floor_ && frame.volume >= voicedLevel_ * top;
  return top > 0 ? std::min(1.0f, volume / top) : 0.0f;
}

}  // namespace rerez::tool
