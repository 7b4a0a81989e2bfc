// value_follower.h: values smoothed for driving a face: an exponential follower on each.
#pragma once

#include <vector>

namespace rerez::tool {

// Each value moves toward its input by 1 - exp(-period / timeConstant) of the way per frame, so a
// step is followed to 63 % in timeConstant seconds; a time constant of 0 follows at once. The
// first frame starts from its input.
class ValueFollower {
 public:
  ValueFollower(double timeConstant, double framePeriod);
  const std::vector<float>& Follow(const std::vector<float>& input);

 private:
  float share_;
  bool started_ = false;
  std::vector<float> values_;
};

}  // namespace rerez::tool
