// cue_grid.h: a timeline brought onto the frame grid of the cues, with each shape's evidence.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// One frame of the grid, [k / fps, (k + 1) / fps). An analysis frame stands for the time since the
// one before it, (time - 1 / frameRate, time]; the grid takes each analysis frame's share by overlap.
struct GridFrame {
  double voiced = 0;              // share of the frame's time covered by voiced analysis frames
  double silence = 0;             // share of the smoothing window that is not voiced
  double volume = 0;              // mean volume over the frame
  std::vector<double> evidence;   // per shape: the scores of the phonemes mapped to it, over the window
};

// The grid frames of a timeline from 0 to past its last frame (at least one). Evidence is averaged
// over a window of `window` seconds centred on each grid frame (at least the frame itself), from the
// voiced analysis frames and, for the consonant classes (quieter than vowels by nature), from the
// unvoiced ones too; phonemeShapes gives the shape of each phoneme of the timeline. ToolError,
// naming the length and --fps, for a timeline whose grid would pass 2^22 frames.
std::vector<GridFrame> CueGrid(const Timeline& timeline, const std::vector<int32_t>& phonemeShapes, size_t shapeCount,
                               double fps, double window);

}  // namespace rerez::tool
