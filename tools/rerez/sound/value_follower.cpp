// value_follower.cpp: one step of the follower.
#include "tools/rerez/sound/value_follower.h"

#include <cmath>

namespace rerez::tool {

// Moves stored values a fixed share toward each input; a time constant of 0.1 s at 0.02 s per
// frame gives 1 - exp(-0.2), about 0.18.
ValueFollower::ValueFollower(double timeConstant, double framePeriod)
    : share_(timeConstant > 0 ? static_cast<float>(1.0 - std::exp(-framePeriod / timeConstant)) : 1.0f) {}

const std::vector<float>& ValueFollower::Follow(const std::vector<float>& input) {
  if (!started_ || values_.size() != input.size()) {
    values_ = input;
    started_ = true;
    return values_;
  }
  // A non-finite input leaves its value where it was.
  for (size_t i = 0; i < input.size(); ++i)
    if (std::isfinite(input[i])) values_[i] += (input[i] - values_[i]) * share_;
  return values_;
}

}  // namespace rerez::tool
