// cue_grid.cpp: analysis frames spread over the grid by overlap.
#include "tools/rerez/cues/cue_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/phoneme_classes.h"

namespace rerez::tool {
namespace {

// The most grid frames cues are made of: 48 hours at the default 24 a second, about 500 MB.
// A timeline's last time is whatever its file says, and one far out (or past what a count holds)
// would otherwise ask for any amount of memory.
constexpr double kMostGridFrames = 1 << 22;

int64_t GridFrames(double duration, double fps) {
  const double frames = std::ceil(duration * fps - 1e-9);
  if (!(frames <= kMostGridFrames)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the timeline runs %.6g s: at %g frames a second its cues would have %.6g frames, more than %.0f; "
                  "give a lower --fps",
                  duration, fps, frames, kMostGridFrames);
    throw ToolError(text);
  }
  return std::max<int64_t>(1, static_cast<int64_t>(frames));
}

// the analysis frames' overlap with [lo, hi): fn(frame, seconds) for each frame that has one
template <class Fn>
void ForOverlaps(const Timeline& t, double lo, double hi, Fn fn) {
  const double span = 1.0 / t.settings.frameRate;
  // An analysis frame ends at its time, so the first one with a time after lo is the first that
  // can overlap. The search needs t.frames sorted by time.
  auto it = std::upper_bound(t.frames.begin(), t.frames.end(), lo,
                             [](double time, const TimelineFrame& f) { return time < f.time; });
  for (; it != t.frames.end(); ++it) {
    const double begin = std::max(0.0, it->time - span);
    if (begin >= hi) break;
    const double overlap = std::min(hi, it->time) - std::max(lo, begin);
    if (overlap > 0) fn(*it, overlap);
  }
}

}  // namespace

std::vector<GridFrame> CueGrid(const Timeline& t, const std::vector<int32_t>& phonemeShapes, size_t shapeCount, double fps,
                               double window) {
  const double duration = t.frames.empty() ? 0.0 : t.frames.back().time;
  const int64_t count = GridFrames(duration, fps);
  const double half = std::max(window, 1.0 / fps) / 2;
  std::vector<bool> quiet;
  for (const std::string& name : t.phonemes) quiet.push_back(IsConsonantClass(name));
  std::vector<GridFrame> grid(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    GridFrame& g = grid[static_cast<size_t>(k)];
    g.evidence.assign(shapeCount, 0.0);
    const double a = static_cast<double>(k) / fps, b = static_cast<double>(k + 1) / fps;
    double covered = 0, voiced = 0, volume = 0;
    ForOverlaps(t, a, b, [&](const TimelineFrame& f, double overlap) {
      covered += overlap;
      if (f.voiced) voiced += overlap;
      if (std::isfinite(f.volume)) volume += overlap * f.volume;
    });
    if (covered > 0) {
      g.voiced = voiced / covered;
      g.volume = volume / covered;
    }
    const double centre = (a + b) / 2;
    double windowCovered = 0, windowVoiced = 0;
    ForOverlaps(t, centre - half, centre + half, [&](const TimelineFrame& f, double overlap) {
      windowCovered += overlap;
      if (f.voiced) windowVoiced += overlap;
      for (size_t p = 0; p < f.scores.size() && p < phonemeShapes.size(); ++p)
        if ((f.voiced || quiet[p]) && std::isfinite(f.scores[p]))
          g.evidence[static_cast<size_t>(phonemeShapes[p])] += overlap * f.scores[p];
    });
    if (windowCovered > 0) {
      for (double& e : g.evidence) e /= windowCovered;
      g.silence = 1 - windowVoiced / windowCovered;
    } else {
      g.silence = 1;
    }
  }
  return grid;
}

}  // namespace rerez::tool
