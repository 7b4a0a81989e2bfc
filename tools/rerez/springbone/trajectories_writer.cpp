// trajectories_writer.cpp: one CSV row per joint and state.
#include "tools/rerez/springbone/trajectories_writer.h"

#include <ostream>

#include "tools/rerez/common/text_cells.h"

namespace rerez::tool {

void WriteTrajectoriesHeader(std::ostream& out) { out << "step,time,model,chain,joint,x,y,z\n"; }

void WriteTrajectoriesRows(const SceneDescription& scene, const SpringRun& run, int32_t step, const SpringState& state,
                           std::ostream& out) {
  const std::string time = FloatText(static_cast<float>(step * run.timeStep));
  for (size_t j = 0; j < run.joints.size(); ++j) {
    const TrackedJoint& t = run.joints[j];
    const SceneModel& model = scene.models[static_cast<size_t>(t.model)];
    const SceneChain& chain = model.chains[static_cast<size_t>(t.chain)];
    const float3 p = state.tails[j];
    out << step << ',' << time << ',' << CsvCell(model.name) << ',' << CsvCell(chain.name) << ','
        << CsvCell(model.transforms[static_cast<size_t>(chain.transforms[static_cast<size_t>(t.joint)])].name) << ',' << FloatText(p.x)
        << ',' << FloatText(p.y) << ',' << FloatText(p.z) << '\n';
  }
}

}  // namespace rerez::tool
