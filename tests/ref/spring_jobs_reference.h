// spring_jobs_reference.h: the transform hierarchy, tail initialisation, spring combination and the whole spring loop written plainly in double precision, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "host/spring_scene.h"
#include "rerez/rerez.h"
#include "tests/ref/springbone_reference.h"

namespace rerez::ref {

// the double-precision vectors, quaternions and matrices of the update step's reference
using Vec3d = springbone::D3;
using Quatd = springbone::DQ;
using Mat4d = springbone::DM;  // m[column][row]
using springbone::Inverse;
using springbone::Multiply;
using springbone::Point;
using springbone::Trs;
inline Vec3d ToVec3d(const float3& v) { return springbone::ToD3(v); }
inline Quatd ToQuatd(const quaternion& q) { return springbone::ToDQ(q); }

// A hierarchy of transforms with parent indices (parents first), in double.
struct HierarchyReference {
  struct Node {
    int32_t parent;
    Vec3d localPosition;
    Quatd localRotation;
    Vec3d localScale;
  };
  std::vector<Node> nodes;

  int32_t Add(int32_t parent, const float3& p, const quaternion& q, const float3& s);
  // parent's world matrix times TRS(local), and parent's world rotation times the local rotation
  Mat4d WorldMatrix(int32_t i) const;
  Quatd WorldRotation(int32_t i) const;
  // local rotation = inverse(parent's world rotation) * rotation
  void SetRotation(int32_t i, const Quatd& rotation);
};

// Tail initialisation over the given springs: a joint whose current tail x is NaN gets the world
// position of its tail transform (the head's when the tail index truncates to -1), brought into
// the chain's centre space by the centre matrix's inverse; the three tails are set to it. Tails
// whose x is not NaN are left as they are.
struct TailsReference {
  std::vector<Vec3d> current, prev, next;
};
TailsReference TailInit(const std::vector<BlittableSpring>& springs, const std::vector<BlittableJointImmutable>& logics,
                        const std::vector<BlittableTransform>& transforms, const std::vector<float3>& current,
                        const std::vector<float3>& prev, const std::vector<float3>& next);

// one source spring put into the batch: span starts plus the offsets (wrapping at 32 bits), the
// job's transform offset and model index, reserved 0
BlittableSpring CombineSpring(const BlittableSpring& source, int32_t modelIndex, int32_t colliderOffset,
                              int32_t logicOffset, int32_t transformIndexOffset);

// The whole spring loop in double: the scene's hierarchy as a HierarchyReference, its models
// merged as the combination jobs merge them, and per step the snapshot (records rounded to float
// from the double world values), tail initialisation, the update step of ref::springbone::Update,
// the tails moving on, and the write-back of every record's rotation, parents first.
struct SpringLoopReference {
  explicit SpringLoopReference(host::SpringScene& scene);
  void Step(float deltaTime);

  HierarchyReference hierarchy;
  host::SpringBatch batch;
};

}  // namespace rerez::ref
