// pose_blend.h: an output frame's state between two simulation steps.
#pragma once

#include "tools/rerez/springbone/spring_run.h"

namespace rerez::tool {

// out = earlier + (later - earlier) * weight for every position and radius; the two states hold
// the same joints and colliders. A weight of 1 copies later exactly.
void BlendStates(const SpringState& earlier, const SpringState& later, double weight, SpringState& out);

}  // namespace rerez::tool
