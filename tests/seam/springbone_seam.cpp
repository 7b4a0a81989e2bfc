// springbone_seam.cpp: test-only exports of the spring-bone collision test and angle limit.
#include "springbone/angle_limit.h"
#include "springbone/collision.h"
#include "tests/seam/seam.h"

namespace rerez::REREZ_BUILD_NS {

extern "C" bool TryCollideSeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                               const BlittableTransform* headTransform, const BlittableCollider* collider,
                               const BlittableTransform* colliderTransform, float maxColliderScale,
                               const float3* colliderWorldTail, const float3* colliderWorldPosition,
                               const float3* nextTail, float3* newNextTail) REREZ_SEAM("TryCollide");
extern "C" float3 ApplySeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                            const quaternion* parentRotation, const float3* head, const float3* nextTail)
    REREZ_SEAM("Apply");

bool TryCollideSeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                    const BlittableTransform* headTransform, const BlittableCollider* collider,
                    const BlittableTransform* colliderTransform, float maxColliderScale,
                    const float3* colliderWorldTail, const float3* colliderWorldPosition, const float3* nextTail,
                    float3* newNextTail) {
  return SpringBoneCollision::TryCollide(*logic, *joint, *headTransform, *collider, *colliderTransform,
                                         maxColliderScale, *colliderWorldTail, *colliderWorldPosition, *nextTail,
                                         *newNextTail);
}

float3 ApplySeam(const BlittableJointImmutable* logic, const BlittableJointMutable* joint,
                 const quaternion* parentRotation, const float3* head, const float3* nextTail) {
  return Anglelimit::Apply(*logic, *joint, *parentRotation, *head, *nextTail);
}

}  // namespace rerez::REREZ_BUILD_NS
