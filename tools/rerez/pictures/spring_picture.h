// spring_picture.h: a spring-bone run drawn as a side view.
#pragma once

#include <string>

#include "tools/rerez/springbone/spring_run.h"

namespace rerez::tool {

// the chains (heads to tails) at the run's moments, older ones fainter, with the colliders
void DrawSpringPicture(const SceneDescription& scene, const SpringRun& run, const SpringRunRequest& request,
                       const std::string& path);

}  // namespace rerez::tool
