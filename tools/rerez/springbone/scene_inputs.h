// scene_inputs.h: what moves a scene before each simulation step: the models' animations, the
// motions and the wind.
#pragma once

#include <cstdint>
#include <vector>

#include "host/spring_scene.h"
#include "tools/rerez/springbone/scene_file.h"

namespace rerez::tool {

class SceneInputs {
 public:
  // hierarchyIndex[model][transform]: the host's index of each transform of the description. The
  // scene's batch must be combined already (the chains' wind goes into its joint records).
  SceneInputs(const SceneDescription& description, const std::vector<std::vector<int32_t>>& hierarchyIndex,
              const host::SpringScene& scene);

  // The state of time t (seconds): each animated model's tracks set their transforms' local pose;
  // each motion moves its transform's local position around the animated (or rest) one; a model's
  // wind adds to its external force, and a chain's to each of its joints' gravity.
  void Apply(double t, host::SpringScene& scene) const;

 private:
  struct Track {
    const NodeTrack* track;
    double duration;
    int32_t transform;  // hierarchy index
    NodePose rest;
  };
  struct Motion {
    const SceneMotion* motion;
    int32_t transform;
    float3 rest;
    int32_t track;  // index in tracks_ of the same transform's animation, -1: none
  };
  struct ChainWind {
    const Wind* wind;
    int32_t firstJoint, jointCount;  // in the batch
    const BlittableJointMutable* settings;  // the chain's own, one per joint
  };
  struct ModelWind {
    const Wind* wind;
    int32_t model;
    float3 externalForce;
  };
  std::vector<Track> tracks_;
  std::vector<Motion> motions_;
  std::vector<ModelWind> modelWinds_;
  std::vector<ChainWind> chainWinds_;
};

}  // namespace rerez::tool
