// cue_rules.h: the rules that turn grid frames into cues a person would draw.
//
// 1. Rest: a grid frame is unvoiced when less than half of it is voiced. A run of unvoiced frames
//    at the start or the end, or at least `bridge` seconds long, shows rest; a shorter one inside
//    speech is bridged: it belongs to the speech around it.
// 2. Hysteresis: inside speech the shape with the most evidence starts; the shape then changes only
//    when another's evidence is ahead of the current one's by at least `hysteresis`.
// 3. Minimum length: the shortest run under `minCue` seconds joins the neighbour whose shape has
//    more evidence over it (rest's evidence adds the unvoiced share; a tie goes to the earlier
//    neighbour), neighbours of one shape join, and so on until every run is long enough.
// Frames a dialog hint pins to a shape keep it through 2 and 3.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rerez/cues/cue_grid.h"
#include "tools/rerez/cues/cue_track.h"

namespace rerez::tool {

struct CueRules {
  double fps = 24;          // --fps: the grid
  double minCue = 0.083;    // --min-cue: seconds, two frames at 24 frames per second
  double hysteresis = 0.2;  // --hysteresis: evidence a new shape must lead by
  double bridge = 0.2;      // --bridge: unvoiced stretches inside speech shorter than this hold
};

// the grid frames a cue must last at least (1 when minCue is 0)
int64_t MinCueFrames(const CueRules& rules);

// per grid frame, what is decided before shapes are chosen
struct CuePlan {
  std::vector<bool> rest;       // shows rest
  std::vector<int32_t> pinned;  // the shape a hint gives it, -1 for none
};

// rule 1
CuePlan PlanRest(const std::vector<GridFrame>& grid, const CueRules& rules);
// rule 2: one shape per grid frame
std::vector<int32_t> ChooseShapes(const std::vector<GridFrame>& grid, const CuePlan& plan, const CueRules& rules, int32_t rest);
// rule 3, and the runs as cues on the grid
std::vector<MouthCue> SettleCues(const std::vector<int32_t>& shapes, const std::vector<GridFrame>& grid, const CuePlan& plan,
                                 const CueRules& rules, int32_t rest);

}  // namespace rerez::tool
