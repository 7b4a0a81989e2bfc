// spring_run.h: a scene run through the spring-bone loop.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

// the simulation's steps per second unless a run asks for another rate
inline constexpr double kDefaultSimRate = 60.0;

struct SpringRunRequest {
  int32_t steps = 120;           // output frames after the rest pose
  double timeStep = 1.0 / 60.0;  // seconds between output frames
  double simRate = kDefaultSimRate;  // simulation steps per second, whatever the frame rate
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

// One state of the run, every position in world space: state 0 is the scene at rest before the
// first step; state s is output frame s, at time s * timeStep, between the two simulation steps
// around that time.
struct SpringState {
  std::vector<float3> heads;            // [joint]
  std::vector<float3> tails;            // [joint]
  std::vector<ColliderPose> colliders;  // [collider], models in order
};

// The joints, and the states the picture draws: request.moments of them spread evenly over the
// run, the last one last.
struct SpringRun {
  std::vector<TrackedJoint> joints;
  std::vector<int32_t> momentSteps;
  std::vector<SpringState> moments;  // the states of momentSteps
  double timeStep = 0;               // between output frames
  double simRate = 0;                // simulation steps per second
  int64_t simSteps = 0;              // simulation steps run so far
  double jobSeconds = 0;             // wall time so far in the library's jobs (the loop's steps)
};

// Builds the scene in the host stand-in and runs the loop: the combination jobs once, then per
// simulation step (at request.simRate) the animation, motion and wind of the step's time, the
// snapshot, the tail initialisation, the update and the write-back. An output frame runs the
// steps up to its time (a fixed-rate accumulator) and blends the states of the two steps around
// it. Every frame's state goes to onState as it is reached, with the run so far, so a long run is
// never held in memory.
SpringRun RunSpringScene(const SceneDescription& scene, const SpringRunRequest& request,
                         const std::function<void(const SpringRun& run, int32_t step, const SpringState& state)>& onState);

}  // namespace rerez::tool
