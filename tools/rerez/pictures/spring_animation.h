// spring_animation.h: a spring-bone run as an animated PNG, one frame per output frame.
#pragma once

#include <string>

#include "tools/rerez/pictures/spring_picture.h"

namespace rerez::tool {

// the most frames an animation holds (a minute at 60 frames per second)
constexpr int32_t kMaxAnimationFrames = 3600;

// UsageError unless path ends in .png or .apng, and unless the run's frames fit kMaxAnimationFrames
void CheckAnimationRequest(const std::string& path, const SpringRunRequest& request);

// Runs the scene again and draws every output frame (the rest pose first) over the view of bounds,
// which holds every state of the run; each frame shows for the run's time step, so it plays at
// the run's own frame rate. joints are the run's (SpringRun::joints), for the legend's width.
void WriteSpringAnimation(const SceneDescription& scene, const SpringRunRequest& request, const SpringBounds& bounds,
                          const std::vector<TrackedJoint>& joints, const std::string& path);

}  // namespace rerez::tool
