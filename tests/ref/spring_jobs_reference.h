// spring_jobs_reference.h: the transform hierarchy, tail initialisation and spring combination written plainly in double precision, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "host/spring_scene.h"
#include "rerez/rerez.h"

namespace rerez::ref {

struct Vec3d {
  double x, y, z;
};
struct Quatd {
  double x, y, z, w;
};
// 4x4, m[column][row]
struct Mat4d {
  double m[4][4];
};

Vec3d ToVec3d(const float3& v);
Quatd ToQuatd(const quaternion& q);

// Hamilton product a * b, and (-x, -y, -z, w) / |q|^2
Quatd Multiply(const Quatd& a, const Quatd& b);
Quatd Inverse(const Quatd& q);

// columns R(q).c0 * s.x, R(q).c1 * s.y, R(q).c2 * s.z, (t, 1), R(q) by the unit-quaternion formula
Mat4d Trs(const Vec3d& t, const Quatd& q, const Vec3d& s);
Mat4d Multiply(const Mat4d& a, const Mat4d& b);
// the inverse by cofactors: adjugate times 1 / determinant
Mat4d Inverse(const Mat4d& a);
// c0 * p.x + c1 * p.y + c2 * p.z + c3, keeping x, y, z
Vec3d Point(const Mat4d& a, const Vec3d& p);
// a transform record's localToWorld with row 3 read as (0, 0, 0, 1)
Mat4d WorldMatrixOf(const BlittableTransform& t);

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
