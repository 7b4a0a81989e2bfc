// springbone_reference.h: the spring-bone update step, collision test and angle limit written plainly in double precision, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "host/spring_scene.h"
#include "rerez/rerez.h"

namespace rerez::ref::springbone {

struct D3 {
  double x, y, z;
};
struct DQ {
  double x, y, z, w;
};
// 4x4, m[column][row]
struct DM {
  double m[4][4];
};

D3 ToD3(const float3& v);
DQ ToDQ(const quaternion& q);

D3 operator+(const D3& a, const D3& b);
D3 operator-(const D3& a, const D3& b);
D3 operator*(const D3& a, double s);
double Dot(const D3& a, const D3& b);
D3 Cross(const D3& a, const D3& b);
double Length(const D3& v);

// Hamilton product; rotate(q, v) = v + w·t + cross(q.xyz, t) with t = 2·cross(q.xyz, v)
DQ Multiply(const DQ& a, const DQ& b);
D3 Rotate(const DQ& q, const D3& v);
// (-x, -y, -z, w) / |q|², and q / |q|
DQ Inverse(const DQ& q);
DQ Normalize(const DQ& q);

// TRS(t, q, s) with R(q) by the unit-quaternion formula, not normalising q
DM Trs(const D3& t, const DQ& q, const D3& s);
DM Multiply(const DM& a, const DM& b);
// adjugate (cofactors) times 1 / determinant
DM Inverse(const DM& a);
// c0·p.x + c1·p.y + c2·p.z + c3, keeping x, y, z
D3 Point(const DM& a, const D3& p);
D3 Translation(const DM& a);

// a transform as the reference step keeps it: local pose, world matrix (row 3 = 0, 0, 0, 1) and
// world rotation
struct Transform {
  D3 localPosition;
  DQ localRotation;
  D3 localScale;
  DM world;
  DQ rotation;
};
Transform FromRecord(const BlittableTransform& t);
// the diagonal of inverse(TRS(world position, rotation, 1)) × world, and its largest absolute component
D3 LossyScale(const Transform& t);
double MaxScale(const Transform& t);

// the shortest arc from `from` to `to`, with the identity and half-turn cases
DQ FromTo(const D3& from, const D3& to);

// kind truncated toward zero: the reference raises nothing, it reports the kind as invalid
bool ValidColliderKind(float kind);
bool ValidAngleLimitKind(float kind);

// TryCollide: true and the corrected tail on contact
bool TryCollide(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const D3& head,
                const BlittableCollider& collider, const Transform& colliderTransform, double maxColliderScale,
                const D3& colliderWorldTail, const D3& colliderWorldPosition, const D3& nextTail, D3& newNextTail);

// Apply: the tail to use (None returns nextTail)
D3 Apply(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const DQ& parentRotation,
         const D3& head, const D3& nextTail);

// One update step over every spring of the batch, in spring and joint order. Joints are processed
// until the first invalid collider or angle-limit kind, where the reference stops (stopped = true)
// as the library's step does.
struct UpdateResult {
  std::vector<D3> nextTails;            // joints not reached keep the batch's values
  std::vector<Transform> transforms;    // one per batch transform, heads rewritten
  std::vector<bool> written;            // joints whose next tail the step stored
  std::vector<bool> headWritten;        // transforms the step stored as a head
  bool stopped = false;
};
UpdateResult Update(const host::SpringBatch& batch, float deltaTime);

}  // namespace rerez::ref::springbone
