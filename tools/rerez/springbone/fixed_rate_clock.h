// fixed_rate_clock.h: simulation steps at a fixed rate under output frames at any rate.
//
// Frame f shows time f * frameTime; simulation step n ends at time n / simRate. The clock's
// accumulator is the simulation time the frames have asked for, in steps: it grows by
// frameTime * simRate per frame, and the loop runs steps until the simulation has reached the
// frame's time. The frame then shows the two steps around its time mixed by weight, the later one
// with weight(f) in (0, 1]. When simRate is a whole multiple of the frame rate (a ratio within
// 1e-9 of a whole number), every frame runs exactly that many steps and shows the last one
// unmixed. The count is formed from the frame number each time, so a long run does not drift.
#pragma once

#include <cstdint>

namespace rerez::tool {

class FixedRateClock {
 public:
  // frameTime in seconds, simRate in steps per second, both above 0
  FixedRateClock(double frameTime, double simRate);

  double stepTime() const { return 1.0 / simRate_; }
  // the simulation steps frame f needs run in all (0 for frame 0, the rest pose)
  int64_t StepsFor(int64_t frame) const;
  // the share of step StepsFor(f) in frame f's pose; step StepsFor(f) - 1 has the rest
  double Weight(int64_t frame) const;

 private:
  double Accumulated(int64_t frame) const { return static_cast<double>(frame) * stepsPerFrame_; }

  double simRate_;
  double stepsPerFrame_;
};

}  // namespace rerez::tool
