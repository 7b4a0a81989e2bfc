// running_voicing.h: voiced frames of a stream without its end: the file's loudest frame is
// replaced by the loudest frame of the last few seconds.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// A frame is voiced when its coefficients are finite and its volume reaches both the floor and
// voicedLevel times the loudest volume of the frames of the last windowSeconds (itself included).
class RunningVoicing {
 public:
  RunningVoicing(double voicedLevel, double floor, double windowSeconds, double frameRate);
  // sets frame.voiced, and returns the frame's level: its volume over that loudest volume, at most 1
  float Mark(TimelineFrame& frame);
  float loudest() const { return window_.empty() ? 0.0f : window_.front().second; }

 private:
  double voicedLevel_;
  double floor_;
  int64_t windowFrames_;
  int64_t index_ = 0;
  std::deque<std::pair<int64_t, float>> window_;  // frame index and volume, volumes decreasing
};

}  // namespace rerez::tool
