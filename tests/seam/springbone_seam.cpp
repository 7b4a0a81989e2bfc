// springbone_seam.cpp: test-only exports of the spring-bone step's collision test and angle limit, for one joint.
//
// Each call puts its one joint into every lane of the step's collider slot or limit frame and
// returns lane 0, raising on the kinds that the step refuses as the step does.
#include "frame/services.h"
#include "springbone/angle_limit_lanes.h"
#include "springbone/collision_lanes.h"
#include "springbone/spring_math.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

// Runs the step's lane code for a single joint from scalar arguments. Both entries check the
// truncated kind first, then spread the inputs over the lanes, form the collider slot or the limit
// frame, apply it to the next tail and read the answer back from one lane. The kind check has to
// come before the forming, because the code below it assumes a known kind.
extern "C" bool TryCollideSeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                               const BlittableTransform* headTransform, const BlittableCollider* collider,
                               const BlittableTransform* colliderTransform, float maxColliderScale,
                               const float3* colliderWorldTail, const float3* colliderWorldPosition,
                               const float3* nextTail, float3* newNextTail) REREZ_SEAM("TryCollide");
extern "C" float3 ApplySeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                            const quaternion* parentRotation, const float3* head, const float3* nextTail)
    REREZ_SEAM("Apply");

namespace {

using namespace lanes;

V3 Splat3(const float3& v) { return V3{S(v.x), S(v.y), S(v.z)}; }
Q SplatQ(const quaternion& q) { return Q{S(q.x), S(q.y), S(q.z), S(q.w)}; }
// One lane is enough because the inputs were spread equally. The buffer must hold kLanes floats,
// since the whole vector is stored before the first element is read.
float Lane0(L v) {
  float lanes[kLanes];
  Store(lanes, v);
  return lanes[0];
}
float3 Lane0(const V3& v) { return float3{Lane0(v.x), Lane0(v.y), Lane0(v.z)}; }

}  // namespace

// The collider's normal comes from its transform; its world offset and tail and the largest scale
// from the caller. No contact leaves (0, 0, 0).
bool TryCollideSeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                    const BlittableTransform* headTransform, const BlittableCollider* collider,
                    const BlittableTransform* colliderTransform, float maxColliderScale,
                    const float3* colliderWorldTail, const float3* colliderWorldPosition, const float3* nextTail,
                    float3* newNextTail) {
  // The check works on the truncated kind, so -0.5 counts as a sphere while -1 and 5 raise.
  const int32_t kind = spring::Truncate(collider->colliderType);
  if (kind < REREZ_COLLIDER_SPHERE || kind > REREZ_COLLIDER_CAPSULE_INSIDE) Raise(REREZ_EXCEPTION_NOT_IMPLEMENTED, "");
  // Reads the matrix as 16 consecutive floats in column order: elements 0 to 2, 4 to 6 and 8 to 10
  // are the axes and 12 to 14 the translation. The fourth element of each column is skipped, so
  // this depends on the columns being packed without gaps.
  const float* m = &colliderTransform->localToWorld.c0.x;
  const Affine world{V3{S(m[0]), S(m[1]), S(m[2])}, V3{S(m[4]), S(m[5]), S(m[6])}, V3{S(m[8]), S(m[9]), S(m[10])},
                     V3{S(m[12]), S(m[13]), S(m[14])}};
  ColliderSlot slot;
  // The normal is formed from the local tail as a direction, so the translation does not enter it,
  // and normalising lets a tail of any nonzero length serve.
  FormSlot(Splat3(*colliderWorldPosition), Splat3(*colliderWorldTail),
           NormalizeByReciprocal(Direction(world, Splat3(collider->tail))), S(collider->radius), S(maxColliderScale),
           KindsOf(S(collider->colliderType), 5), slot);
  // Comparing a value with itself gives a mask that is true in all lanes, so no lane is left out
  // of the collision.
  const M all = Equal(S(0.0f), S(0.0f));
  M hit;
  const float4& head = headTransform->localToWorld.c3;
  const V3 out = CollideSlot(slot, all, Splat3(float3{head.x, head.y, head.z}), S(joint->radius),
                             S(logic->length), Splat3(*nextTail), hit);
  // Bit 0 belongs to the same lane that Lane0 reads, so the flag and the corrected tail describe
  // the same result.
  const bool contact = Bits(hit) & 1;
  *newNextTail = contact ? Lane0(out) : float3{0.0f, 0.0f, 0.0f};
  return contact;
}

float3 ApplySeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                 const quaternion* parentRotation, const float3* head, const float3* nextTail) {
  const int32_t kind = spring::Truncate(joint->anglelimitType);
  if (kind < REREZ_ANGLELIMIT_NONE || kind > REREZ_ANGLELIMIT_SPHERICAL)
    Raise(REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT);
  // The parent rotation stands on the left, so the joint's local rotation acts first and the
  // parent's second; swapping them would build a different frame whenever the two do not commute.
  const Limit limit = FormLimit(QuatMul(SplatQ(*parentRotation), SplatQ(logic->localRotation)),
                                Splat3(logic->boneAxis), SplatQ(joint->anglelimitSpaceOffset),
                                S(joint->anglelimitType), S(joint->anglelimitAngle1), S(joint->anglelimitAngle2));
  return Lane0(ApplyLimit(limit, Splat3(*head), S(logic->length), Splat3(*nextTail)));
}

}  // namespace rerez::REREZ_BUILD_NS
