// scene_inputs.cpp: animation, motion and wind written into the host's scene.
#include "tools/rerez/springbone/scene_inputs.h"

#include <cmath>
#include <unordered_map>

namespace rerez::tool {

// Keeps pointers into the description's tracks, motions, winds and joint settings, so the
// description must outlive this object and its vectors must not change. The rest poses are read
// from the hierarchy here, so this must run before the first Apply moves anything.
SceneInputs::SceneInputs(const SceneDescription& description, const std::vector<std::vector<int32_t>>& hierarchyIndex,
                         const host::SpringScene& scene) {
  const host::TransformHierarchy& hierarchy = scene.hierarchy();
  std::unordered_map<int32_t, int32_t> trackOf;  // hierarchy index -> index in tracks_
  int32_t spring = 0;
  for (size_t m = 0; m < description.models.size(); ++m) {
    const SceneModel& model = description.models[m];
    if (model.animated) {
      for (const NodeTrack& track : model.animation.tracks) {
        const int32_t t = hierarchyIndex[m][static_cast<size_t>(track.node)];
        // If two tracks drive one transform, the later one replaces the entry. That matches Apply,
        // where the later track also writes last.
        trackOf[t] = static_cast<int32_t>(tracks_.size());
        tracks_.push_back(Track{&track, model.animation.duration, t,
                                NodePose{hierarchy.LocalPosition(t), hierarchy.LocalRotation(t), hierarchy.LocalScale(t)}});
      }
    }
    if (model.wind.blows()) modelWinds_.push_back(ModelWind{&model.wind, static_cast<int32_t>(m), model.externalForce});
    for (const SceneChain& chain : model.chains) {
      // The counter advances for every chain, with wind or without, because it has to stay in step
      // with the batch's springs, which follow the chains of all models in file order.
      const BlittableSpan span = scene.batch().springs[static_cast<size_t>(spring++)].logicSpan;
      if (chain.wind.blows()) chainWinds_.push_back(ChainWind{&chain.wind, span.startIndex, span.count, chain.joints.data()});
    }
  }
  for (const SceneMotion& motion : description.motions) {
    const int32_t t = hierarchyIndex[static_cast<size_t>(motion.model)][static_cast<size_t>(motion.transform)];
    const auto track = trackOf.find(t);
    motions_.push_back(Motion{&motion, t, hierarchy.LocalPosition(t), track == trackOf.end() ? -1 : track->second});
  }
}

// Each value is computed from the stored rest pose, base force or chain settings, not from what
// the previous call wrote, so motions and winds do not pile up from step to step.
void SceneInputs::Apply(double t, host::SpringScene& scene) const {
  host::TransformHierarchy& hierarchy = scene.hierarchy();
  std::vector<float3> animatedPositions;
  animatedPositions.reserve(tracks_.size());
  for (const Track& track : tracks_) {
    const NodePose pose = SampleTrack(*track.track, track.duration, t, track.rest);
    hierarchy.SetLocalPosition(track.transform, pose.position);
    hierarchy.SetLocalRotation(track.transform, pose.rotation);
    hierarchy.SetLocalScale(track.transform, pose.scale);
    animatedPositions.push_back(pose.position);
  }
  // Motions come after the tracks, since a track writing later would wipe out the offset. Two
  // motions on one transform do not add up: each starts from the same base, and the later one
  // stays.
  for (const Motion& m : motions_) {
    // With a period of 2 s the wave is 0 at t = 0, 1 at t = 0.5 and back to 0 at t = 1.
    const float wave = static_cast<float>(std::sin(2 * M_PI * t / m.motion->period));
    const float3 base = m.track < 0 ? m.rest : animatedPositions[static_cast<size_t>(m.track)];
    const float3 a = m.motion->amplitude;
    hierarchy.SetLocalPosition(m.transform, float3{base.x + a.x * wave, base.y + a.y * wave, base.z + a.z * wave});
  }
  host::SpringBatch& batch = scene.batch();
  for (const ModelWind& w : modelWinds_) {
    const float3 force = WindForce(*w.wind, t);
    const float3 e = w.externalForce;
    batch.models[static_cast<size_t>(w.model)].externalForce = float3{e.x + force.x, e.y + force.y, e.z + force.z};
  }
  for (const ChainWind& w : chainWinds_) {
    const float3 force = WindForce(*w.wind, t);
    for (int32_t k = 0; k < w.jointCount; ++k) {
      // gravity and wind as one force: gravityPower * gravityDir + wind
      const BlittableJointMutable& own = w.settings[k];
      const float3 g{own.gravityPower * own.gravityDir.x + force.x, own.gravityPower * own.gravityDir.y + force.y,
                     own.gravityPower * own.gravityDir.z + force.z};
      // The sum is split again into a strength and a unit direction. Gravity of 4 along -y with
      // wind of 3 along x gives (3, -4, 0): power 5, direction (0.6, -0.8, 0).
      const float power = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
      BlittableJointMutable& joint = batch.joints[static_cast<size_t>(w.firstJoint + k)];
      joint.gravityPower = power;
      // When wind and gravity cancel out, dividing by 0 would give NaN, so the joint keeps its own
      // direction with power 0.
      joint.gravityDir = power > 0 ? float3{g.x / power, g.y / power, g.z / power} : own.gravityDir;
    }
  }
}

}  // namespace rerez::tool
