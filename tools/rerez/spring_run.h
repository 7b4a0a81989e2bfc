// spring_run.h: a scene run through the spring-bone loop, its trajectories and its picture.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/scene_file.h"

namespace rerez::tool {

struct SpringRunRequest {
  int32_t steps = 120;
  float timeStep = 1.0f / 60.0f;
  host::Build build = host::Build::Dispatch;
  int32_t moments = 5;         // chains drawn in the picture, spread evenly over the run
  int32_t horizontalAxis = 2;  // world axis drawn to the right (0 = x, 2 = z); y is up
};

// one simulated joint of the scene
struct TrackedJoint {
  int32_t model = 0;
  int32_t chain = 0;
  int32_t joint = 0;  // position in the chain, 0 at the root
};

struct ColliderPose {
  float3 position;  // world position of the collider's offset
  float3 tail;      // world position of its tail (capsules), or its world normal (planes)
  float radius;     // world radius
};

// Every position in world space. State 0 is the scene at rest before the first step; state s is
// after step s, at time s * timeStep.
struct SpringRun {
  std::vector<TrackedJoint> joints;
  std::vector<std::vector<float3>> heads;   // [state][joint]
  std::vector<std::vector<float3>> tails;   // [state][joint]
  std::vector<std::vector<ColliderPose>> colliders;  // [state][collider], models in order
  float timeStep = 0;
};

// Builds the scene in the host stand-in and runs the loop: the combination jobs once, then per
// step the motion, the snapshot, the tail initialisation, the update and the write-back.
SpringRun RunSpringScene(const SceneDescription& scene, const SpringRunRequest& request);

// "step,time,model,chain,joint,x,y,z": one row per state and joint, the tail's world position
void WriteTrajectoriesCsv(const SceneDescription& scene, const SpringRun& run, std::ostream& out);

// the chains (heads to tails) at request.moments states, older ones fainter, with the colliders
void DrawSpringPicture(const SceneDescription& scene, const SpringRun& run, const SpringRunRequest& request,
                       const std::string& path);

}  // namespace rerez::tool
