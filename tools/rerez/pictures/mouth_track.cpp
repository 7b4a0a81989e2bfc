// mouth_track.cpp: runs of the best phoneme over the voiced frames.
#include "tools/rerez/pictures/mouth_track.h"

namespace rerez::tool {

std::vector<TrackSegment> BestPhonemeTrack(const Timeline& t) {
  std::vector<TrackSegment> track;
  const double frameTime = t.settings.frameRate > 0 ? 1.0 / t.settings.frameRate : 0.0;
  for (size_t k = 0; k < t.frames.size(); ++k) {
    const TimelineFrame& f = t.frames[k];
    const std::string name = f.voiced && f.phoneme >= 0 ? t.phonemes[static_cast<size_t>(f.phoneme)] : std::string();
    const double end = k + 1 < t.frames.size() ? t.frames[k + 1].time : f.time + frameTime;
    if (!track.empty() && track.back().name == name) track.back().end = end;
    else track.push_back({f.time, end, name});
  }
  return track;
}

}  // namespace rerez::tool
