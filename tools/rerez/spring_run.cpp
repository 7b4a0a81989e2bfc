// spring_run.cpp: the scene built in the host stand-in and the loop over the library's jobs.
#include "tools/rerez/spring_run.h"

#include "tools/rerez/tool_error.h"

namespace rerez::tool {

SpringRun RunSpringScene(const SceneDescription& scene, const SpringRunRequest& request) {
  throw ToolError("'" + scene.file + "': springbone is not available yet: the host's spring-bone loop has not landed");
}

}  // namespace rerez::tool
