// cue_track.cpp: the grid a cue track covers, and its blend weights.
#include "tools/rerez/cues/cue_track.h"

#include <algorithm>
#include <cmath>

namespace rerez::tool {

int64_t CueTrack::FrameCount() const { return static_cast<int64_t>(std::llround(End() * fps)); }

std::vector<std::vector<float>> BlendWeights(const CueTrack& track) {
  const double half = std::max(track.minCue, 1.0 / track.fps) / 2;
  std::vector<std::vector<float>> rows;
  if (track.cues.empty()) return rows;
  // the first and last cues reach on past the ends, so the window is always covered
  for (int64_t k = 0; k < track.FrameCount(); ++k) {
    const double t = static_cast<double>(k) / track.fps;
    std::vector<float> weights(track.shapes.size(), 0.0f);
    for (size_t i = 0; i < track.cues.size(); ++i) {
      const MouthCue& c = track.cues[i];
      const double start = i == 0 ? -1e300 : c.start, end = i + 1 == track.cues.size() ? 1e300 : c.end;
      const double overlap = std::min(end, t + half) - std::max(start, t - half);
      if (overlap > 0) weights[static_cast<size_t>(c.shape)] += static_cast<float>(overlap / (2 * half));
    }
    rows.push_back(std::move(weights));
  }
  return rows;
}

}  // namespace rerez::tool
