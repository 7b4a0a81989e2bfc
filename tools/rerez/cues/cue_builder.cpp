// cue_builder.cpp: the cue rules applied in order.
#include "tools/rerez/cues/cue_builder.h"

namespace rerez::tool {

// Runs the cue rules as a pipeline over one grid: the grid gives a plan of rest, dialog hints may
// add rest and pins to that plan, and then shapes are chosen and short runs settled. The hints
// must come before ChooseShapes, which reads both the rest marks and the pins.
CueTrack BuildCueTrack(const Timeline& timeline, const ShapeMapping& mapping, const CueRules& rules, const DialogHints* dialog) {
  const std::vector<int32_t> phonemeShapes = ShapesOfPhonemes(mapping, timeline.phonemes);
  const std::vector<GridFrame> grid = CueGrid(timeline, phonemeShapes, mapping.shapes.size(), rules.fps, rules.minCue);
  CuePlan plan = PlanRest(grid, rules);
  if (dialog != nullptr) ApplyDialogHints(*dialog, grid, rules, mapping.ClosedLips(), plan);
  const std::vector<int32_t> shapes = ChooseShapes(grid, plan, rules, mapping.rest);

  CueTrack track;
  track.source = timeline.source;
  track.fps = rules.fps;
  track.minCue = rules.minCue;
  track.duration = timeline.frames.empty() ? 0.0 : timeline.frames.back().time;
  track.shapes = mapping.shapes;
  track.rest = mapping.rest;
  track.cues = SettleCues(shapes, grid, plan, rules, mapping.rest);
  return track;
}

}  // namespace rerez::tool
