// cue_writers.h: cue tracks in the plain formats animation tools import. All are ASCII with
// decimal points: names that are not ASCII are escaped where the format allows it.
#pragma once

#include <iosfwd>

#include "tools/rerez/cues/cue_track.h"

namespace rerez::tool {

// "SECONDS\tSHAPE" per cue start (two decimals), then the end of the last cue with the rest shape
void WriteCuesTsv(const CueTrack& track, std::ostream& out);
// {"metadata": {"soundFile", "duration", "fps", "shapes"}, "mouthCues": [{"start", "end", "value"}]}
// with seconds to two decimals
void WriteCuesJson(const CueTrack& track, std::ostream& out);
// <mouthCues soundFile= duration= fps=> with one <mouthCue start= end=>SHAPE</mouthCue> per cue
void WriteCuesXml(const CueTrack& track, std::ostream& out);
// the switch file of cut-out animation tools: a header line, then "FRAME SHAPE" per cue start
// with frames counted from 1 at fps, then the frame after the last cue with the rest shape
void WriteCuesDat(const CueTrack& track, std::ostream& out);
// "time,SHAPE..." then one row of blend weights per grid frame (BlendWeights)
void WriteBlendWeightsCsv(const CueTrack& track, std::ostream& out);

}  // namespace rerez::tool
