// mouth_track.h: the shape a mouth takes over a timeline, as stretches of one name.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// [start, end) seconds showing one name; an empty name is the mouth at rest
struct TrackSegment {
  double start, end;
  std::string name;
};

// The best phoneme of each voiced frame, rest where a frame is unvoiced or no phoneme scored; a
// frame's shape holds from its time until the next frame's, as an engine shows each result until
// the next one. Neighbouring frames of the same name make one stretch.
std::vector<TrackSegment> BestPhonemeTrack(const Timeline& timeline);

}  // namespace rerez::tool
