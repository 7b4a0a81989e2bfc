// fixed_rate_clock.cpp: the steps owed to the simulation at each frame.
#include "tools/rerez/springbone/fixed_rate_clock.h"

#include <cmath>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// how far the accumulator may run past a step and still count as on it: rounding of the ratio
constexpr double kOnAStep = 1e-9;

}  // namespace

FixedRateClock::FixedRateClock(double frameTime, double simRate) : simRate_(simRate) {
  if (!(frameTime > 0) || !(simRate > 0) || !std::isfinite(frameTime) || !std::isfinite(simRate))
    throw UsageError("the frame time and the simulation rate must be above 0");
  stepsPerFrame_ = frameTime * simRate;
  const double whole = std::round(stepsPerFrame_);
  if (whole >= 1 && std::fabs(stepsPerFrame_ - whole) <= kOnAStep * whole) stepsPerFrame_ = whole;
}

int64_t FixedRateClock::StepsFor(int64_t frame) const {
  const double owed = Accumulated(frame);
  return static_cast<int64_t>(std::ceil(owed - kOnAStep * std::fmax(1.0, owed)));
}

double FixedRateClock::Weight(int64_t frame) const {
  const double w = Accumulated(frame) - static_cast<double>(StepsFor(frame) - 1);
  return w > 1 ? 1 : w;
}

}  // namespace rerez::tool
