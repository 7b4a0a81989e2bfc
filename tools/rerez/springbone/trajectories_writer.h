// trajectories_writer.h: the tails' world positions of a spring-bone run as CSV rows.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/springbone/spring_run.h"

namespace rerez::tool {

// "step,time,model,chain,joint,x,y,z", then one row per joint of a state: the tail's world position
void WriteTrajectoriesHeader(std::ostream& out);

// The rows of one run, state after state. Each joint's name cells are formed once, on the first
// state, and a state's rows go to the stream in one write.
class TrajectoriesWriter {
 public:
  explicit TrajectoriesWriter(const SceneDescription& scene) : scene_(scene) {}
  void WriteRows(const SpringRun& run, int32_t step, const SpringState& state, std::ostream& out);

 private:
  const SceneDescription& scene_;
  std::vector<std::string> names_;  // ",model,chain,joint," of each joint
  std::string text_;
};

// the rows of one state, for a caller that writes a single one
void WriteTrajectoriesRows(const SceneDescription& scene, const SpringRun& run, int32_t step, const SpringState& state,
                           std::ostream& out);

}  // namespace rerez::tool
