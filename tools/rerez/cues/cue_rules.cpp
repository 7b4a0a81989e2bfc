// cue_rules.cpp: rest, hysteresis and the minimum cue length on the grid.
#include "tools/rerez/cues/cue_rules.h"

#include <cmath>

namespace rerez::tool {
namespace {

// Turns grid frames into cues in three passes: PlanRest marks rest, ChooseShapes picks a shape for
// each frame of speech, and SettleCues groups the frames into runs and absorbs short ones. The
// plan carries decisions between them, and its vectors, like the shapes, are indexed by grid
// frame. Lengths in seconds are first rounded up to whole frames, at least one: 0.083 s at 24 fps
// is 1.992, so two.
int64_t FramesOf(double seconds, double fps) {
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds * fps - 1e-6)));
}

struct Run {
  int32_t shape;
  size_t begin, end;
  bool pinned;
  size_t size() const { return end - begin; }
};

double Support(const std::vector<GridFrame>& grid, const Run& run, int32_t shape, int32_t rest) {
  double sum = 0;
  for (size_t k = run.begin; k < run.end; ++k)
    sum += grid[k].evidence[static_cast<size_t>(shape)] + (shape == rest ? grid[k].silence : 0.0);
  return sum;
}

}  // namespace

int64_t MinCueFrames(const CueRules& r) { return FramesOf(r.minCue, r.fps); }

CuePlan PlanRest(const std::vector<GridFrame>& grid, const CueRules& rules) {
  const size_t count = grid.size();
  const size_t bridge = static_cast<size_t>(FramesOf(rules.bridge, rules.fps));
  CuePlan plan{std::vector<bool>(count, false), std::vector<int32_t>(count, -1)};
  for (size_t k = 0; k < count;) {
    if (grid[k].voiced >= 0.5) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < count && grid[end].voiced < 0.5) ++end;
    // A bridge of 0.2 s at 24 fps is 5 frames: an inner gap of 4 stays speech and one of 5 rests,
    // while a gap touching either end rests at any length.
    if (k == 0 || end == count || end - k >= bridge)
      for (size_t i = k; i < end; ++i) plan.rest[i] = true;
    k = end;
  }
  return plan;
}

std::vector<int32_t> ChooseShapes(const std::vector<GridFrame>& grid, const CuePlan& plan, const CueRules& rules, int32_t rest) {
  const size_t count = grid.size();
  std::vector<int32_t> shapes(count, rest);
  for (size_t k = 0; k < count;) {
    if (plan.rest[k]) {
      ++k;
      continue;
    }
    // one stretch of speech
    size_t end = k;
    while (end < count && !plan.rest[end]) ++end;
    // Starting afresh in each stretch keeps hysteresis from holding a shape across a rest.
    int32_t current = -1;
    size_t undecided = k;  // the frames before the first evidence take the first shape chosen
    for (size_t i = k; i < end; ++i) {
      const std::vector<double>& e = grid[i].evidence;
      if (plan.pinned[i] >= 0) {
        // A pin also becomes the current shape, so free frames after it keep it until another
        // shape leads by the hysteresis.
        current = plan.pinned[i];
      } else {
        int32_t best = 0;
        for (size_t s = 1; s < e.size(); ++s)
          if (e[s] > e[static_cast<size_t>(best)]) best = static_cast<int32_t>(s);
        const double lead = current < 0 ? e[static_cast<size_t>(best)] : e[static_cast<size_t>(best)] - e[static_cast<size_t>(current)];
        // With hysteresis 0.2 and the current shape at 0.5, a rival at 0.65 is ignored and one at
        // 0.75 takes over. Requiring a lead above zero stops frames without evidence from starting
        // shape 0.
        if (lead > 0 && lead >= (current < 0 ? 0.0 : rules.hysteresis)) current = best;
      }
      if (current < 0) continue;
      for (; undecided <= i; ++undecided) shapes[undecided] = plan.pinned[undecided] >= 0 ? plan.pinned[undecided] : current;
    }
    // speech without any evidence (no phoneme scored) stays at rest
    k = end;
  }
  return shapes;
}

std::vector<MouthCue> SettleCues(const std::vector<int32_t>& shapes, const std::vector<GridFrame>& grid, const CuePlan& plan,
                                 const CueRules& rules, int32_t rest) {
  std::vector<Run> runs;
  for (size_t k = 0; k < shapes.size(); ++k) {
    const bool pinned = plan.pinned[k] >= 0;
    if (!runs.empty() && runs.back().shape == shapes[k] && runs.back().pinned == pinned) {
      runs.back().end = k + 1;
    } else {
      runs.push_back(Run{shapes[k], k, k + 1, pinned});
    }
  }
  // a pinned run and a free run of the same shape are one cue
  auto join = [&] {
    for (size_t i = 1; i < runs.size();) {
      if (runs[i].shape == runs[i - 1].shape) {
        runs[i - 1].end = runs[i].end;
        runs[i - 1].pinned = runs[i - 1].pinned || runs[i].pinned;
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  };
  join();
  const size_t shortest = static_cast<size_t>(MinCueFrames(rules));
  while (runs.size() > 1) {
    size_t at = runs.size();
    // Pinned runs are never absorbed, and the strict comparison picks the earliest of equally
    // short runs.
    for (size_t i = 0; i < runs.size(); ++i)
      if (!runs[i].pinned && runs[i].size() < shortest && (at == runs.size() || runs[i].size() < runs[at].size())) at = i;
    if (at == runs.size()) break;
    const Run& run = runs[at];
    size_t into = at == 0 ? 1 : at - 1;
    if (at > 0 && at + 1 < runs.size() &&
        Support(grid, run, runs[at + 1].shape, rest) > Support(grid, run, runs[at - 1].shape, rest))
      into = at + 1;
    // Taking the neighbour's shape makes join merge the two, and a third run too if both sides
    // match: A B A becomes one A. Every round thus removes at least one run, so the loop ends.
    runs[at].shape = runs[into].shape;
    runs[at].pinned = runs[into].pinned;
    join();
  }
  std::vector<MouthCue> cues;
  for (const Run& run : runs)
    cues.push_back(MouthCue{static_cast<double>(run.begin) / rules.fps, static_cast<double>(run.end) / rules.fps, run.shape});
  return cues;
}

}  // namespace rerez::tool
