// spring_scene.h: spring-bone scenes as the engine sets them up: chains and colliders in a transform hierarchy, and the records the jobs read.
//
// A scene holds one TransformHierarchy and any number of models. Each model owns a contiguous run
// of transforms, its springs (chains of joints), its colliders and its settings, all with indices
// relative to the model, as the engine keeps them before the buffer combination jobs merge them.
// Combine() merges the models into one batch the way those jobs define it; Snapshot() and
// InitTails() fill the transform records and seed the tails the way the snapshot and tail
// initialisation jobs define them, so the update job can run on a scene without the other jobs.
// Every index the scene is given is checked; a bad one is a HostError naming what is wrong.
#pragma once

#include <cstdint>
#include <vector>

#include "host/job_system.h"
#include "host/transform_hierarchy.h"
#include "rerez/rerez.h"

namespace rerez::host {

// A float-held index or kind read as the library reads it: truncation toward zero, with NaN and
// values outside int32 read as INT32_MIN (a plain cast is undefined for those).
int32_t TruncateIndex(float f);

inline constexpr quaternion kIdentityRotation{0.0f, 0.0f, 0.0f, 1.0f};

// one transform of a model as the scene author writes it; parent indexes the same node list (-1: a
// root, or attachTo of AddTransforms)
struct SceneNode {
  int32_t parent = -1;
  float3 localPosition{0.0f, 0.0f, 0.0f};
  quaternion localRotation = kIdentityRotation;
  float3 localScale{1.0f, 1.0f, 1.0f};
};

// default joint settings: no stiffness, gravity or drag, radius 0, no angle limit
BlittableJointMutable DefaultJointSettings();

// One chain. heads[k + 1] must be a child of heads[k], and tip a child of the last head. Joint k
// points at heads[k + 1] (the last one at tip): its boneAxis and length come from that transform's
// rest pose. The chain root's parent becomes the first joint's parent when it belongs to the model.
struct ChainDesc {
  std::vector<int32_t> heads;                   // hierarchy indices, root first
  int32_t tip = -1;                             // hierarchy index of the last joint's tail transform
  std::vector<BlittableJointMutable> settings;  // one per joint, or a single one for all
  int32_t center = -1;                          // hierarchy index of the centre transform, -1: none
  int32_t firstCollider = 0;                    // the model's colliders firstCollider .. + colliderCount - 1
  int32_t colliderCount = 0;
};

// one model's records, indices relative to the model (spans into its own arrays, transform indices
// from firstTransform)
struct SpringModel {
  BlittableModel settings{};
  int32_t firstTransform = 0;  // hierarchy index of the model's transform 0
  int32_t transformCount = 0;
  std::vector<BlittableSpring> springs;
  std::vector<BlittableJointImmutable> logics;
  std::vector<BlittableJointMutable> joints;
  std::vector<BlittableCollider> colliders;
};

// the merged arrays one update step works on
struct SpringBatch {
  std::vector<BlittableSpring> springs;
  std::vector<BlittableJointImmutable> logics;
  std::vector<BlittableJointMutable> joints;
  std::vector<BlittableCollider> colliders;
  std::vector<BlittableModel> models;
  std::vector<BlittableTransform> transforms;  // one record per hierarchy transform, same index
  std::vector<float3> prevTails, currentTails, nextTails;
};

class SpringScene {
 public:
  TransformHierarchy& hierarchy() { return hierarchy_; }
  const TransformHierarchy& hierarchy() const { return hierarchy_; }

  int32_t AddModel(float3 externalForce = {0.0f, 0.0f, 0.0f}, int32_t flags = 0);
  SpringModel& model(int32_t m);
  int32_t modelCount() const { return static_cast<int32_t>(models_.size()); }

  // Adds nodes to model m and returns their hierarchy indices, one per node. Parents may be listed
  // in any order; an index out of range or a cycle is a HostError. A node with parent -1 hangs
  // under attachTo (a hierarchy index, -1: a root). A model's transforms must stay contiguous.
  std::vector<int32_t> AddTransforms(int32_t m, const std::vector<SceneNode>& nodes, int32_t attachTo = -1);

  // adds a spring to model m and returns its index in the model; indices are checked
  int32_t AddChain(int32_t m, const ChainDesc& chain);
  // adds a collider on transform (hierarchy index) of model m; shape's transformIndex is set here
  int32_t AddCollider(int32_t m, int32_t transform, BlittableCollider shape);

  // A hair strand: jointCount joints hanging from attachTo along localStep per link, plus a tip.
  // Returns the spring's index in model m.
  int32_t AddStrand(int32_t m, int32_t attachTo, float3 rootPosition, float3 localStep, int32_t jointCount,
                    const BlittableJointMutable& settings, int32_t center = -1, int32_t firstCollider = 0,
                    int32_t colliderCount = 0);

  // A skirt panel: columns strands of rows joints side by side on an arc of the given radius and
  // angle (radians) around attachTo's Y axis, hanging down by rowLength per joint. Every strand
  // is tested against the same colliders. Returns the first strand's spring index in model m.
  int32_t AddSkirtPanel(int32_t m, int32_t attachTo, float radius, float arc, int32_t columns, int32_t rows,
                        float rowLength, const BlittableJointMutable& settings, int32_t firstCollider = 0,
                        int32_t colliderCount = 0);

  // merged batch: Combine() from the models, then Snapshot() and InitTails()
  SpringBatch& batch() { return batch_; }
  // The first joint of the batch (its index in the tail arrays) whose current tail is not finite,
  // or -1. The update job's result for such a joint is no position; a host stops there rather than
  // hand it on.
  int32_t FirstNonFiniteTail() const;
  const SpringBatch& batch() const { return batch_; }
  void Combine();
  // transform records from the hierarchy: rows 0-2 of localToWorld, row 3 the world rotation
  void Snapshot();
  // every tail at its tail transform's world position (in centre space for chains with a centre)
  void InitTails();
  // Combine, Snapshot and InitTails
  void Build();

  // the update job's record over the batch (views labelled not-owned)
  SpringBoneUpdateJob UpdateJob(float deltaTime);
  // One step: the update job over every spring, then the tails move on (prev = current,
  // current = next). A HostException from the library reaches the caller after the job's workers
  // have stopped, with the tails left as the job wrote them.
  void Step(JobSystem& jobs, rerez_JobKernel kernel, float deltaTime, int32_t batchSize = 1);

  // hierarchy index of relative transform index i of the spring's model
  int32_t TransformOf(const BlittableSpring& spring, float relativeIndex) const;

 private:
  TransformHierarchy hierarchy_;
  std::vector<SpringModel> models_;
  SpringBatch batch_;
};

}  // namespace rerez::host
