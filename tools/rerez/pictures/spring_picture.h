// spring_picture.h: a spring-bone run drawn as a side view with metre axes, for the picture and
// the animation.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/springbone/spring_run.h"

namespace rerez::tool {

// Positions farther than this from the origin (in metres) stay out of the view, as do those that
// are not finite: a diverged run or a far plane never reaches the pixels.
constexpr double kFarthestDrawn = 1e6;

// The part of the scene a view shows: every finite head, tail and non-plane collider (with its
// radius) within kFarthestDrawn, over the states included.
struct SpringBounds {
  double minH = INFINITY, maxH = -INFINITY, minV = INFINITY, maxV = -INFINITY;
  int64_t leftOut = 0;  // positions left out: not finite or too far
  void Include(const SceneDescription& scene, const SpringState& state, int horizontalAxis);
};

// The view's size in points and where the metres fall in it.
struct SpringLayout {
  int32_t width = 0, height = 0;
  int horizontalAxis = 2;
  double minH = 0, maxH = 0, minV = 0, maxV = 0;  // metres shown, a margin around the bounds
  double left = 0, top = 0, scale = 0;             // the plot's corner, and points per metre
};
// One state drawn, at its time in seconds, older moments with less opacity.
struct SpringMoment {
  const SpringState* state;
  double time;
  double alpha;
};

// the points the legend rows above the plot need across, with their margins (the states are not
// read)
double SpringLegendWidth(const SceneDescription& scene, const std::vector<TrackedJoint>& joints,
                         const std::vector<SpringMoment>& moments);

// longSide: points on the longer side of the plot area; the view is made at least legendWidth
// wide
SpringLayout LayoutSpringView(const SpringBounds& bounds, int horizontalAxis, double longSide, double legendWidth,
                              const std::string& path);

// The axes (metres), the legend of the chains and of the moments' times, the colliders with their
// radius and the chains, everything in depth order (farthest first). Returns what it shows in
// words: lines "chains: ...", "colliders: ...", "moments: ...", "z axis: LO to HI m", "y axis: ...",
// "left out: N".
std::string DrawSpringView(cairo_t* cr, const SpringLayout& layout, const SceneDescription& scene,
                    const std::vector<TrackedJoint>& joints, const std::vector<SpringMoment>& moments, int64_t leftOut);

// The picture: the run's moments, older ones fainter, as PNG or SVG by the extension of path.
void DrawSpringPicture(const SceneDescription& scene, const SpringRun& run, const SpringRunRequest& request,
                       const std::string& path);

}  // namespace rerez::tool
