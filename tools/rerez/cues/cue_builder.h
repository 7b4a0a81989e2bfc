// cue_builder.h: the cues of a timeline, from its frames through a shape mapping and the cue rules.
#pragma once

#include "tools/rerez/cues/cue_rules.h"
#include "tools/rerez/cues/cue_track.h"
#include "tools/rerez/cues/dialog_hints.h"
#include "tools/rerez/cues/shape_mapping.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// The grid at rules.fps with evidence over a window of rules.minCue, rest, the dialog's hints (when
// given), hysteresis and the minimum length. A ToolError when the mapping leaves a phoneme of the
// timeline out.
CueTrack BuildCueTrack(const Timeline& timeline, const ShapeMapping& mapping, const CueRules& rules,
                       const DialogHints* dialog = nullptr);

}  // namespace rerez::tool
