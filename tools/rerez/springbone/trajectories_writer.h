// trajectories_writer.h: the tails' world positions of a spring-bone run as CSV rows.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "tools/rerez/springbone/spring_run.h"

namespace rerez::tool {

// "step,time,model,chain,joint,x,y,z", then one row per joint of a state: the tail's world position
void WriteTrajectoriesHeader(std::ostream& out);
void WriteTrajectoriesRows(const SceneDescription& scene, const SpringRun& run, int32_t step, const SpringState& state,
                           std::ostream& out);

}  // namespace rerez::tool
