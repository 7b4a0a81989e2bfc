// mouth_track.h: the shape a mouth takes over a timeline, as stretches of one name: the best
// phoneme of each frame, or the mouth cues of a rig.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/cues/cue_track.h"
#include "tools/rerez/cues/shape_mapping.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// How a drawn mouth looks for a shape: "rest" (closed), a vowel "A", "I", "U", "E", "O", "closed"
// (lips pressed: m, b, p), "lipTeeth" (f, v), "teeth" (s, z, sh) or "open" (none of these).
std::string PhonemeForm(const std::string& phoneme);
// a rig's shape by the phonemes the mapping gives it: the first vowel of them, else the first
// consonant class; rest for the rest shape, open for a shape no phoneme shows
std::string ShapeForm(const ShapeMapping& mapping, int32_t shape);

// [start, end) seconds showing one name; color: the phoneme whose colour labels it, -1 for none
// (rest, drawn unlabelled), -2 for a shape no phoneme of the timeline shows (grey)
struct TrackSegment {
  double start, end;
  std::string name;  // "" for rest in a phoneme track
  std::string form;
  int32_t color = -1;
};

// The best phoneme of each voiced frame, rest where a frame is unvoiced or no phoneme scored; a
// frame's shape holds from its time until the next frame's, as an engine shows each result until
// the next one. Neighbouring frames of the same name make one stretch.
std::vector<TrackSegment> BestPhonemeTrack(const Timeline& timeline);

// The cues as stretches, each coloured as the first of the timeline's phonemes the mapping gives
// its shape.
std::vector<TrackSegment> CueSegments(const CueTrack& cues, const ShapeMapping& mapping,
                                      const std::vector<std::string>& phonemes);

}  // namespace rerez::tool
